// The real terminal behind the console, on ncursesw.
#pragma once

#include <sysexits.h>

#include "console/backend.h"

namespace quill {

// The code of a run that lost its terminal: waiting on it kept failing.
inline constexpr int TerminalLostExitCode = EX_IOERR;

// What the command line chooses of the terminal's ways.
struct TerminalOptions {
    // The mouse where the terminal reports it, unless QUILLO_MOUSE is 0.
    bool Mouse = true;
};

// Takes over the terminal and gives the backend to start the console on.
// Registers the terminal's own restore as an exit routine, so it runs after
// every routine registered later; it also restores the terminal on crash
// signals, and SIGTERM, SIGHUP and every other signal whose default ends a
// process end the run with exit code 128 + the signal. The signal handlers
// found at start are back once it is done.
//
// The mouse is asked for in xterm's SGR form (mode 1006) where the
// terminal's description says it reports the mouse (kmous, XM), or where
// the terminal answers that it knows the mode; with Shift the terminal
// still selects text itself.
ConsoleBackend& StartTerminal(TerminalOptions options = {});

}  // namespace quill
