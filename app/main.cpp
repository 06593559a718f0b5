// The program: the real terminal under the console, then the run.
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal_backend.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "screen/display.h"

int main(int argc, char** argv) {
    SetCommandLine(argc, argv);
    int code = 0;
    std::vector<std::string> report;
    try {
        StartConsole(StartTerminal());
        InitScreenServices();
        EditorStartup();
        RunNodeMonitor();
    } catch (const RunHalted& halted) {
        code = halted.Code;
        report = halted.Report;
    }
    RunExitRoutines();
    StopConsole();
    WriteReport(report);
    return code;
}
