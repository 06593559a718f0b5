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

// The line with each control byte as '?': plain text in the user's
// terminal, where a control byte from a path or a file would be taken as a
// command.
std::string WithoutControls(std::string line);

// Writes report lines to standard error, each with a line end; control
// bytes show as '?'.
void WriteReport(const std::vector<std::string>& report);

}  // namespace quill
