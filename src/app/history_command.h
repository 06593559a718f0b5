// --history: the messages sent and what became of them, for people (a
// heading line, then a line a message, newest last) or as JSON for
// programs (one object a message, with its read or replaced time).
#pragma once

#include "app/options.h"

namespace quill {

int HistoryFromShell(const CommandLine& line);

}  // namespace quill
