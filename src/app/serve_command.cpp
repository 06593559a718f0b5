// The seam between the web server and the BBS. The server (web/) knows
// nothing of the BBS's files; this file fills in its Board from the code
// behind --list --json, --history --json and --send, and keeps it live
// with the board's watch: each event as --watch --json tells it, and the
// whole document as a "nodes" event on each change of a record.
#include "app/serve_command.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/board_loop.h"
#include "app/exit_status.h"
#include "app/node_list.h"
#include "app/send_command.h"
#include "app/shell_output.h"
#include "bbs/board_events.h"
#include "bbs/board_watch.h"
#include "bbs/dos_path.h"
#include "bbs/history.h"
#include "runtime/halt.h"
#include "runtime/paths.h"
#include "runtime/settings.h"
#include "runtime/state_place.h"
#include "web/auth.h"
#include "web/server.h"

namespace quill {

namespace {

// The board as the watch last read it, for the server's threads. The
// BBS's files are handled one caller at a time: the send's memory budget
// (runtime/memory.h) is no thread's own.
class BoardNow {
public:
    // The records as the watch has them; the nodes event when the
    // document changed.
    std::optional<std::string> Take(const NodeTable& table) {
        std::vector<NodeRecord> records;
        for (const NodeState& node : table.Nodes) records.push_back(node.Record);
        std::string document = NodeListJson(records);
        std::lock_guard lock(mutex_);
        records_ = std::move(records);
        if (document == document_) return std::nullopt;
        document_ = document;
        return web::NodesEvent(document_, IsoTime(std::chrono::system_clock::now()));
    }

    std::string Nodes() {
        std::lock_guard lock(mutex_);
        if (document_.empty()) throw std::runtime_error("USERON.BBS could not be read");
        return document_;
    }

    // The history of sent messages, every program's: the newest, whatever
    // the log's length.
    static std::string History() { return MessagesJson(ReadHistory(FindHistoryLog(), HistoryShownBytes).Messages); }

    web::SendResult Send(const std::string& nodes_text, const std::string& text) {
        std::optional<NodeSelection> selection = ParseNodeSelection(nodes_text);
        if (!selection) return {"invalid nodes '" + nodes_text + "': " + NodeSelectionHint(), {}, {}};
        std::lock_guard lock(mutex_);
        MessageRead message = ReadText(text);
        if (!message.Bytes) return {message.Problem, {}, {}};
        web::SendResult result;
        result.Notes = message.Notes;
        std::vector<int> nodes = selection->All ? OnlineNodes(records_) : selection->Nodes;
        if (nodes.empty()) return {"no node has a caller; nothing sent", {}, {}};
        std::vector<NodeDelivery> deliveries;
        try {
            deliveries = DeliverToNodes(nodes, *message.Bytes);
        } catch (const RunHalted& halted) {
            const std::string why = halted.Report.empty() ? "the BBS's files cannot be used" : halted.Report.front();
            deliveries.assign(nodes.size(), NodeDelivery{false, false, {}, why});
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
            result.Nodes.push_back({nodes[i], deliveries[i].Sent, deliveries[i].Replaced, deliveries[i].Reason});
        if (!RecordNodeDeliveries(nodes, message.Lines, deliveries, "web")) result.Notes.push_back(HistoryNotWritten);
        return result;
    }

private:
    // The text read as --send reads a file: from a file in memory.
    static MessageRead ReadText(const std::string& text) {
        int fd = ::memfd_create("message", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::lseek(fd, 0, SEEK_SET) != 0) {
            if (fd >= 0) ::close(fd);
            return {std::nullopt, {}, "the message cannot be held for reading; nothing sent", {}};
        }
        TextInFile file;
        OpenTextInDescriptor(file, fd, "the message");
        MessageRead read = ReadMessage(file);
        CloseTextIn(file);
        return read;
    }

    std::mutex mutex_;
    std::string document_;
    std::vector<NodeRecord> records_;
};

void LogLine(const std::string& line) {
    std::string whole = line + "\n";
    // One write a line: the server's threads never mix their lines.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

std::string Url(ServeAddress address, std::uint16_t port) {
    address.Port = port;
    return "http://" + AddressText(address) + "/";
}

// --serve's address, else the one QUILLO_SERVE names; none, reported, for
// one that is no address.
std::optional<ServeAddress> AddressToServe(const CommandLine& line) {
    if (line.Serve) return line.Serve;
    const SettingValue named = LookUpSetting("QUILLO_SERVE");
    std::optional<ServeAddress> address = ParseServeAddress(named.Value.value_or(""));
    if (!address)
        ReportProblem("QUILLO_SERVE (" + named.Where() + "): invalid address '" + named.Value.value_or("") + "': " +
                      ServeAddressHint);
    return address;
}

// What a look at the board brings the pages: each event as it is, then
// the whole document when a record changed, so that a page that missed
// an event is right again.
bool Publish(const BoardWatch& watch, const BoardUpdate& update, BoardNow& board, web::EventHub& hub,
             std::string& trouble) {
    ReportBoardTrouble(watch, update, trouble);
    for (const BoardEvent& event : update.Events) {
        std::string json = EventJson(event);
        json.pop_back();
        hub.Publish(json);
    }
    if (update.Records)
        if (std::optional<std::string> event = board.Take(watch.Nodes())) hub.Publish(*event);
    return true;
}

}  // namespace

int ServeFromShell(const CommandLine& line) {
    const std::optional<ServeAddress> address = AddressToServe(line);
    if (!address) return ExitStatus::Usage;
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
    board.Take(watch.Nodes());
    web::Board seam{
        [&board] { return board.Nodes(); },
        [&board] { return board.History(); },
        [&board](const std::string& nodes, const std::string& text) { return board.Send(nodes, text); },
    };
    web::ServerSettings settings;
    settings.Address = address->Host;
    settings.Port = address->Port;
    settings.Public = line.Public || SettingSwitch("QUILLO_PUBLIC");
    settings.Token = token.Token;
    settings.Log = LogLine;
    int code = ExitStatus::Success;
    {
        web::Server server(seam, settings);
        if (std::string problem = server.Start(); !problem.empty()) {
            ReportProblem(problem);
            code = ExitStatus::ServeFailed;
        } else {
            ReportProblem("serving " + Url(*address, server.Port()) + (settings.Public ? " (the node list to anyone)" : "") +
                          "; the token is in " + token_path + (token.Created ? " (new)" : ""));
            std::string trouble;
            FollowBoard(watch, signals, [&](const BoardUpdate& update) {
                return Publish(watch, update, board, server.Events(), trouble);
            });
        }
    }
    return code;
}

}  // namespace quill
