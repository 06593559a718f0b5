// The real terminal behind the console, on ncursesw.
#pragma once

#include "console/backend.h"

namespace quill {

// Takes over the terminal and gives the backend to start the console on.
// Registers the terminal's own restore as an exit routine, so it runs after
// every routine registered later; it also restores the terminal on crash
// signals, SIGTERM and SIGHUP.
ConsoleBackend& StartTerminal();

}  // namespace quill
