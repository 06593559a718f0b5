// The program: the node monitor on the real terminal, or one of the modes
// of the shell that the command line asks for.
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/shell_modes.h"
#include "app/terminal_run.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"
#include "runtime/halt.h"
#include "runtime/settings.h"

namespace {

int FullScreen(const quill::CommandLine& line) {
    using namespace quill;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        WriteReport({"Quillomatic needs a terminal.",
                     std::string("Without one, '") + ProgramName + " --list' shows who is online; '" + ProgramName +
                         " --help' tells more."});
        return ExitStatus::NoTerminal;
    }
    std::vector<std::string> editor_file;
    if (line.File) editor_file.push_back(*line.File);
    const FirstScreen first = line.Overview ? FirstScreen::Overview : FirstScreen::Browser;
    const std::string on_event = line.OnEvent.value_or("");
    return RunInTerminal(
        editor_file,
        [first, &on_event] {
            EditorState editor = EditorStartup();
            RunNodeMonitor(editor, FileWatch::Mode::Auto, first, on_event);
        },
        TerminalOptions{line.Mouse});
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quill;
    // The charset of the lists, and of every message's filter; the full
    // screen sets the same.
    std::setlocale(LC_CTYPE, "");
    ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    if (!parsed.Error.empty()) {
        WriteReport({std::string(ProgramName) + ": " + parsed.Error, UsageHint()});
        return ExitStatus::Usage;
    }
    // A line of a configuration file that cannot be used stops the start,
    // but for the modes that tell of it and those that need no setting.
    const std::string config_problem = LoadConfiguration().FirstProblem();
    const Mode run = parsed.Line.Run;
    if (!config_problem.empty() && run != Mode::Config && run != Mode::Check && run != Mode::Help &&
        run != Mode::Version) {
        WriteReport({std::string(ProgramName) + ": " + config_problem});
        return ExitStatus::BbsFile;
    }
    if (!IsShellMode(parsed.Line.Run)) return FullScreen(parsed.Line);
    return RunShellMode(parsed.Line);
}
