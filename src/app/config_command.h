// --config: every setting in force, as a configuration file writes it, and
// where each came from; --check: whether the set-up works (check_command.h).
#pragma once

#include "app/options.h"

namespace quill {

int ConfigFromShell(const CommandLine& line);

}  // namespace quill
