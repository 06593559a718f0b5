// --serve: the board on the web until SIGINT or SIGTERM.
#pragma once

#include "app/options.h"

namespace quill {

// Serves the board where the command line says; gives the exit code: 0
// after SIGINT or SIGTERM, 1 when USERON.BBS cannot be found, 2 for a
// network address without --token-file, 4 when the server cannot start.
int ServeFromShell(const CommandLine& line);

}  // namespace quill
