/*
 * Prints the board's events as they come and starts the sysop's alert program for those kinds that
 * call for it. The status file must open first; FollowBoard then calls back with each update, and
 * the callback's false return ends the watch.
 */
#include "app/watch_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/board_loop.h"
#include "app/exit_status.h"
#include "app/shell_output.h"
#include "bbs/board_events.h"

namespace quill {

namespace {

enum class Written { Yes, Closed, Failed };

// One event a line, out at once: a reader follows the board as it goes.
Written Print(const std::string& line) {
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    if (std::fflush(stdout) == 0 && written) return Written::Yes;
    // EPIPE means the reader has closed its end, which is kept apart from a real write error.
    return errno == EPIPE ? Written::Closed : Written::Failed;
}

}  // namespace

int WatchFromShell(const CommandLine& line) {
    BoardWatch watch;
    if (StatusRead opened = watch.Open(MonotonicMs()); !opened.Ok()) {
        ReportProblem(CannotUse(watch.Path(), opened.Problem));
        return ExitStatus::BbsFile;
    }
    EndingSignals signals;
    AlertProgram alerts(line.OnEvent.value_or(""), AlertProgram::DefaultLog());
    int code = ExitStatus::Success;
    std::string trouble;
    FollowBoard(
        watch, signals,
        [&](const BoardUpdate& update) {
            // The trouble text lives outside the callback, so it carries over from one update to
            // the next.
            ReportBoardTrouble(watch, update, trouble);
            for (const BoardEvent& event : update.Events) {
                // Started before the line is printed, so an event whose output fails still has its
                // alert.
                if (RunsAlert(event.What)) alerts.Start(EventEnvironment(event), MonotonicMs());
                const Written written = Print(line.Json ? EventJson(event) : EventText(event));
                if (written == Written::Yes) continue;
                if (written == Written::Failed) {
                    ReportProblem(std::string("cannot write to standard output: ") + std::strerror(errno));
                    code = ExitStatus::BbsFile;
                }
                // Reached for both failures; a closed output leaves the code at Success.
                return false;
            }
            return true;
        },
        &alerts);
    return code;
}

}  // namespace quill
