// A whole run on the real terminal, for the program and the probe of the
// tests: the console and the screen services start, the program runs, and
// every end of it goes through the exit routines, the terminal is handed
// back, and the end's report is written where the shell shows it.
//
// The exit codes of a run:
//   0        the program's own end (Quit)
//   1        a BBS file cannot be opened; or no terminal, one of a type
//            that cannot be used, or a key trace that cannot be written
//            (the program itself looks for a terminal first and ends
//            with 69 without one: app/exit_status.h)
//   2-5, 100, 101, 103
//            the DOS code of a failed file operation (runtime/files.h)
//   70       an internal error: an exception nothing else handled
//   74       the terminal was lost: waiting on it kept failing
//            (TerminalLostExitCode, console/terminal_backend.h)
//   128 + n  signal n ended the run: SIGHUP (129, also when the terminal
//            goes away), SIGTERM (143), or another whose default ends a
//            process (SIGUSR1, SIGALRM ...); a crash signal, or one whose
//            default dumps core (SIGQUIT, SIGXCPU ...), ends it as the
//            signal itself does, the terminal restored first. SIGPIPE and
//            SIGXFSZ are ignored: the write fails and says so instead
//   255      Ctrl-Break (Ctrl-C)
#pragma once

#include <sysexits.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal_backend.h"

namespace quill {

// The code of a run that an exception ended, as sysexits.h names it.
inline constexpr int InternalErrorExitCode = EX_SOFTWARE;

// Gives the exit code. The arguments are what the program reads as its
// command line (ParamStr): argv[1] on, or those the caller picked.
int RunInTerminal(int argc, char** argv, const std::function<void()>& program);
int RunInTerminal(std::vector<std::string> arguments, const std::function<void()>& program,
                  TerminalOptions options = {});

}  // namespace quill
