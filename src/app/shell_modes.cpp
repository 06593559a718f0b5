/*
 * Maps each shell mode to the function that runs it and passes back that function's exit code. One
 * table drives both lookups: IsShellMode tells a caller whether a mode belongs here, and
 * RunShellMode hands the whole command line to the matching handler. Help, version and the node
 * list are produced here, the other modes by their own commands.
 */
#include "app/shell_modes.h"

#include <array>
#include <optional>
#include <string>

#include "app/check_command.h"
#include "app/config_command.h"
#include "app/exit_status.h"
#include "app/history_command.h"
#include "app/node_list.h"
#include "app/send_command.h"
#include "app/serve_command.h"
#include "app/shell_output.h"
#include "app/sign_in_command.h"
#include "app/watch_command.h"
#include "app/status_file.h"

namespace quill {

namespace {

int Help(const CommandLine&) { return PrintOut(UsageText()) ? ExitStatus::Success : ExitStatus::BbsFile; }

int Version(const CommandLine&) { return PrintOut(VersionText()) ? ExitStatus::Success : ExitStatus::BbsFile; }

// The nodes are printed before trailing bytes are reported, so a reader gets every whole record
// even when the exit code is BbsFile.
int List(const CommandLine& line) {
    std::optional<ShellStatusFile> file = ReadStatusFile();
    if (!file) return ExitStatus::BbsFile;
    if (!PrintOut(line.Json ? NodeListJson(file->Nodes) : NodeListText(file->Nodes))) return ExitStatus::BbsFile;
    if (file->LeftOver == 0) return ExitStatus::Success;
    ReportProblem(file->Shown + ": the last " + std::to_string(file->LeftOver) +
                  " bytes are not a whole record of " + std::to_string(NodeRecordSize) + " and are left out");
    return ExitStatus::BbsFile;
}

struct ShellMode {
    Mode Of;
    int (*Run)(const CommandLine&);
};

// A mode without a row here makes IsShellMode false and RunShellMode give Usage.
constexpr auto ShellModes = std::to_array<ShellMode>({
    {Mode::Help, Help},
    {Mode::Version, Version},
    {Mode::List, List},
    {Mode::Send, SendFromShell},
    {Mode::Serve, ServeFromShell},
    {Mode::SignIn, SignInFromShell},
    {Mode::Watch, WatchFromShell},
    {Mode::History, HistoryFromShell},
    {Mode::Config, ConfigFromShell},
    {Mode::Check, CheckFromShell},
});

}  // namespace

bool IsShellMode(Mode mode) {
    for (const ShellMode& shell : ShellModes)
        if (shell.Of == mode) return true;
    return false;
}

int RunShellMode(const CommandLine& line) {
    for (const ShellMode& shell : ShellModes)
        if (shell.Of == line.Run) return shell.Run(line);
    return ExitStatus::Usage;
}

}  // namespace quill
