// --serve: the web server on the board's view (app/board_now.h), kept
// live with the board's watch: each event as --watch --json tells it, and
// the records that changed as a "changed" event.
#include "app/serve_command.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/board_loop.h"
#include "app/board_now.h"
#include "app/exit_status.h"
#include "app/shell_output.h"
#include "app/sign_in_link.h"
#include "bbs/board_events.h"
#include "bbs/board_store.h"
#include "bbs/board_watch.h"
#include "runtime/paths.h"
#include "runtime/serve_address.h"
#include "runtime/settings.h"
#include "runtime/state_place.h"
#include "web/auth.h"
#include "web/server.h"

namespace quill {

namespace {

// The server's lines as it hands them, one call at a time, so that its
// threads never mix theirs.
void LogLines(const std::string& lines) {
    for (std::size_t done = 0; done < lines.size();) {
        ssize_t written = ::write(STDERR_FILENO, lines.data() + done, lines.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

std::string Url(ServeAddress address, std::uint16_t port) {
    address.Port = port;
    return "http://" + AddressText(address) + "/";
}

// A change of the records: the new document for the pages that start or
// fell behind, the records that changed for those that follow.
void Publish(const std::optional<NodesChange>& change, web::EventHub& hub) {
    if (!change) return;
    hub.SetNodes(change->Document, change->Whole);
    hub.Publish(change->Changed);
}

// What a look at the board brings the pages: each event as it is, then
// the records that changed.
bool Publish(const BoardWatch& watch, const BoardUpdate& update, BoardNow& board, web::EventHub& hub,
             std::string& trouble) {
    ReportBoardTrouble(watch, update, trouble);
    for (const BoardEvent& event : update.Events) {
        std::string json = EventJson(event);
        json.pop_back();
        hub.Publish(json);
    }
    if (update.Records) Publish(board.Take(watch.Nodes()), hub);
    return true;
}

// A sign-in link after the start line, where the sysop looks at it:
// never into a log.
void SignInAtStart(const std::string& base) {
    const SignInLink link = MakeSignInLink(base);
    if (!link.Problem.empty()) return ReportProblem("no sign-in link: " + link.Problem);
    LogLines(SignInWords(link, STDERR_FILENO));
}

}  // namespace

std::optional<ServeAddress> AddressToServe(const CommandLine& line) {
    if (line.Serve) return line.Serve;
    const SettingValue named = LookUpSetting("QUILLO_SERVE");
    std::optional<ServeAddress> address = ParseServeAddress(named.Value.value_or(""));
    if (!address)
        ReportProblem("QUILLO_SERVE (" + named.Where() + "): invalid address '" + named.Value.value_or("") + "': " +
                      ServeAddressHint);
    return address;
}

std::optional<std::vector<std::string>> NamesToServe(const CommandLine& line) {
    std::vector<std::string> names = line.ServerNames;
    const SettingValue named = LookUpSetting("QUILLO_SERVER_NAMES");
    if (!named.Value) return names;
    std::optional<std::vector<std::string>> more = ParseHostNames(*named.Value);
    if (!more) {
        ReportProblem("QUILLO_SERVER_NAMES (" + named.Where() + "): invalid names '" + *named.Value + "': " + HostNamesHint);
        return std::nullopt;
    }
    names.insert(names.end(), more->begin(), more->end());
    return names;
}

int ServeFromShell(const CommandLine& line) {
    const std::optional<ServeAddress> address = AddressToServe(line);
    const std::optional<std::vector<std::string>> names = NamesToServe(line);
    if (!address || !names) return ExitStatus::Usage;
    if (!web::IsLoopback(address->Host) && !line.TokenFile) {
        ReportProblem("--serve on " + address->Host +
                      " faces the network: give --token-file=FILE to allow it (and see quillomatic(1) on TLS)");
        return ExitStatus::Usage;
    }
    BoardWatch watch;
    if (StatusRead opened = watch.Open(MonotonicMs()); !opened.Ok()) {
        ReportProblem(CannotUse(watch.Path(), opened.Problem));
        return ExitStatus::BbsFile;
    }
    const std::string state = StateDirectory();
    std::string token_path = line.TokenFile.value_or(state.empty() ? "" : JoinPath(state, "token"));
    if (token_path.empty()) {
        ReportProblem("no place for the token: set QUILLO_STATE, HOME or XDG_STATE_HOME, or give --token-file=FILE");
        return ExitStatus::ServeFailed;
    }
    // The state place made as it is meant to be (shared where it is named)
    // before the token's own making would make it private.
    if (!line.TokenFile) MakeStateDirectory(state);
    web::TokenFile token = web::LoadOrCreateToken(token_path);
    if (!token.Problem.empty()) {
        ReportProblem(token.Problem);
        return ExitStatus::ServeFailed;
    }

    // SIGINT and SIGTERM are read from a descriptor by the watch; blocked
    // before the server's threads start, so that none of them takes one.
    EndingSignals signals;

    BoardNow board;
    web::Board seam{
        [&board] { return board.History(); },
        [&board](const std::string& nodes, const std::string& text) { return board.Send(nodes, text); },
        TakeSignInCode,
    };
    web::ServerSettings settings;
    settings.Address = address->Host;
    settings.Port = address->Port;
    settings.Public = line.Public || SettingSwitch("QUILLO_PUBLIC");
    settings.Names = *names;
    settings.Token = token.Token;
    settings.SessionStore = BoardStoreOptions();
    settings.Log = LogLines;
    int code = ExitStatus::Success;
    {
        web::Server server(seam, settings);
        Publish(board.Take(watch.Nodes()), server.Events());
        if (std::string problem = server.Start(); !problem.empty()) {
            ReportProblem(problem);
            code = ExitStatus::ServeFailed;
        } else {
            // Standard error is a log unless it is a terminal.
            const bool looking = ::isatty(STDERR_FILENO) == 1;
            ReportProblem("serving " + Url(*address, server.Port()) + (settings.Public ? " (the node list to anyone)" : "") +
                          "; the token is in " + token_path + (token.Created ? " (new)" : "") +
                          (looking ? "" : "; quillomatic --sign-in prints a sign-in link"));
            ServeAddress listening = *address;
            listening.Port = server.Port();
            if (looking) SignInAtStart(SignInBase(listening, settings.Names));
            std::string trouble;
            FollowBoard(watch, signals, [&](const BoardUpdate& update) {
                return Publish(watch, update, board, server.Events(), trouble);
            });
        }
    }
    return code;
}

}  // namespace quill
