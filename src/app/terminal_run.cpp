#include "app/terminal_run.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "terminal/terminal_backend.h"
#include "terminal/terminal_signals.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"

namespace quill {

namespace {

struct RunEnd {
    int Code = 0;
    std::vector<std::string> Report;
};

const std::string InternalErrorReport = "Quillomatic stopped on an internal error";

// The end that whatever was thrown stands for.
RunEnd EndOf(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const RunHalted& halted) {
        return {halted.Code, halted.Report};
    } catch (const std::exception& error) {
        return {InternalErrorExitCode, {InternalErrorReport + ": " + error.what()}};
    } catch (...) {
        return {InternalErrorExitCode, {InternalErrorReport + "."}};
    }
}

// Every routine runs, whatever one of them throws; the first end stays
// the run's end.
void RunEveryExitRoutine() {
    for (;;) {
        try {
            RunExitRoutines();
            return;
        } catch (...) {
        }
    }
}

}  // namespace

int RunInTerminal(int argc, char** argv, const std::function<void()>& program) {
    return RunInTerminal(std::vector<std::string>(argv + (argc > 0), argv + argc), program);
}

int RunInTerminal(std::vector<std::string> arguments, const std::function<void()>& program,
                  TerminalOptions options) {
    SetCommandLine(std::move(arguments));
    RunEnd end;
    try {
        StartConsole(StartTerminal(options));
        InitScreenServices();
        program();
    } catch (...) {
        end = EndOf(std::current_exception());
    }
    RunEveryExitRoutine();
    StopConsole();
    // After the terminal is back in the shell's hands, where it stays; within
    // a bound, as a terminal that stopped reading must not hold the end.
    WriteBounded(ReportText(end.Report), RestoreBoundMs, STDERR_FILENO);
    return end.Code;
}

}  // namespace quill
