// The modes that run from the shell without a terminal: --help,
// --version, --list, --send, --serve, --watch, --history, --config and
// --check. Output goes to standard output, messages
// to standard error; each gives the exit code (app/exit_status.h).
#pragma once

#include "app/options.h"

namespace quill {

// Whether the command line asks for a mode of the shell, not the full
// screen.
bool IsShellMode(Mode mode);
int RunShellMode(const CommandLine& line);

}  // namespace quill
