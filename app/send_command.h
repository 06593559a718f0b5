// --send NODES FILE: the message in FILE delivered to nodes from the shell.
#pragma once

#include "app/options.h"

namespace quill {

// Gives the exit code: 0 when every node's message was written, 3 when
// one was not, 1 when a BBS file cannot be read.
int SendFromShell(const CommandLine& line);

}  // namespace quill
