// How a run ends: the exit-routine chain and the halt that unwinds to main.
//
// Halt throws RunHalted instead of calling exit() so that destructors run,
// the chain runs exactly once from one place (main), and tests can catch a
// halt and look at its code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quill {

struct RunHalted {
    int Code = 0;
    // Lines to show in the user's terminal after the display is restored.
    std::vector<std::string> Report;
};

// Ends the run with this exit code; the report lines are written to the
// terminal after every exit routine has run.
[[noreturn]] void Halt(int code, std::vector<std::string> report = {});

using ExitRoutine = std::function<void()>;

// Routines run on every end of the run, the later registered first.
void AddExitRoutine(ExitRoutine routine);

// Runs and removes every registered routine, newest first. A routine may
// register another; it runs in turn.
void RunExitRoutines();

// The line with each control as '?': plain text in the user's terminal,
// where a control from a path or a file would be taken as a command. The
// controls are C0, DEL and C1 (U+0080-U+009F), read in the charset of the
// locale (LC_CTYPE) as it is set; a byte 80h-9Fh that starts no character
// of it is one too, as an 8-bit terminal reads it. The rest stays as it is.
std::string WithoutControls(std::string line);

// Report lines, each with a line end; controls show as '?'.
std::string ReportText(const std::vector<std::string>& report);
// Writes them to standard error.
void WriteReport(const std::vector<std::string>& report);

}  // namespace quill
