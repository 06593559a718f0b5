#include "console/terminal_run.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal_backend.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "screen/display.h"

namespace quill {

int RunInTerminal(int argc, char** argv, void (*program)()) {
    SetCommandLine(argc, argv);
    int code = 0;
    std::vector<std::string> report;
    try {
        StartConsole(StartTerminal());
        InitScreenServices();
        program();
    } catch (const RunHalted& halted) {
        code = halted.Code;
        report = halted.Report;
    }
    RunExitRoutines();
    StopConsole();
    // After the terminal is back in the shell's hands, where it stays.
    WriteReport(report);
    return code;
}

}  // namespace quill
