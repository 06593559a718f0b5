// --watch: the board's events as they happen, one line each, for scripts
// and bots; with --on-event the sysop's program for each chat request and
// message read.
#pragma once

#include "app/options.h"

namespace quill {

// Runs until SIGINT or SIGTERM (0), or until standard output is closed
// (0: the reader has gone); 1 when USERON.BBS cannot be opened at the
// start or the output cannot be written.
int WatchFromShell(const CommandLine& line);

}  // namespace quill
