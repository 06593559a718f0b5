// The seam between the web server and the BBS. The server (web/) knows
// nothing of the BBS's files; this file fills in its Board from the code
// behind --list --json and --send, and keeps it live with the board's
// watch, publishing the whole document as a "nodes" event on each change.
// The history of sent messages and its events (read, replaced, online,
// chat ...) take the place of BoardNow::History and join the "nodes"
// events in Follow.
#include "app/serve_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/node_list.h"
#include "app/send_command.h"
#include "app/shell_output.h"
#include "bbs/board_watch.h"
#include "bbs/dos_path.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "web/auth.h"
#include "web/server.h"

namespace quill {

namespace {

using Json = nlohmann::ordered_json;

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "2026-12-23T10:04:05+01:00"
std::string IsoTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso = text;
    if (iso.size() > 2) iso.insert(iso.size() - 2, ":");
    return iso;
}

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
        Json event = {{"time", IsoTime(std::time(nullptr))}, {"event", "nodes"}};
        event.update(Json::parse(document));
        return event.dump();
    }

    std::string Nodes() {
        std::lock_guard lock(mutex_);
        if (document_.empty()) throw std::runtime_error("USERON.BBS could not be read");
        return document_;
    }

    // Only the messages sent from the web in this run, until the history
    // of sent messages is there to serve instead.
    std::string History() {
        std::lock_guard lock(mutex_);
        return Json{{"messages", history_}}.dump();
    }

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
        for (int node : nodes) {
            NodeDelivery delivery;
            try {
                delivery = DeliverToNode(node, *message.Bytes);
            } catch (const RunHalted& halted) {
                delivery.Reason = halted.Report.empty() ? "the BBS's files cannot be used" : halted.Report.front();
            }
            result.Nodes.push_back({node, delivery.Sent, delivery.Replaced, delivery.Reason});
            Remember(node, text, delivery);
        }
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

    void Remember(int node, const std::string& text, const NodeDelivery& delivery) {
        Json lines = Json::array();
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const std::size_t index = static_cast<std::size_t>(node - 1);
        Json caller = index < records_.size() && Online(records_[index]) ? Json(Json::parse(document_)["nodes"][index]["name"]) : Json();
        history_.push_back({{"id", history_.size() + 1},
                            {"time", IsoTime(std::time(nullptr))},
                            {"node", node},
                            {"caller", caller},
                            {"lines", lines},
                            {"result", delivery.Sent ? "sent" : "not sent"},
                            {"reason", delivery.Sent ? Json() : Json(delivery.Reason)},
                            {"via", "web"}});
    }

    std::mutex mutex_;
    std::string document_;
    std::vector<NodeRecord> records_;
    Json history_ = Json::array();
};

void LogLine(const std::string& line) {
    std::string whole = line + "\n";
    // One write a line: the server's threads never mix their lines.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

std::string Url(const ServeAddress& address, std::uint16_t port) {
    bool v6 = address.Host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(port) + "/";
}

// Follows the board until SIGINT or SIGTERM arrives on signals.
void Follow(BoardWatch& watch, BoardNow& board, web::EventHub& hub, int signals) {
    std::string trouble;
    for (;;) {
        const std::int64_t now = SteadyMs();
        const int fd = watch.Fd(now);
        pollfd waits[2] = {{signals, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(waits, fd >= 0 ? 2 : 1, watch.WaitMs(now)) < 0 && errno != EINTR) return;
        if (waits[0].revents != 0) return;
        const BoardUpdate update = watch.Follow(SteadyMs());
        if (!update.Notice.empty()) ReportProblem(update.Notice);
        if (update.Trouble && watch.Trouble() != trouble) {
            trouble = watch.Trouble();
            ReportProblem(trouble.empty() ? "the BBS's files can be read again" : trouble);
        }
        if (!update.Records) continue;
        if (std::optional<std::string> event = board.Take(watch.Nodes())) hub.Publish(*event);
    }
}

}  // namespace

int ServeFromShell(const CommandLine& line) {
    if (!web::IsLoopback(line.Serve.Host) && !line.TokenFile) {
        ReportProblem("--serve on " + line.Serve.Host +
                      " faces the network: give --token-file=FILE to allow it (and see quillomatic(1) on TLS)");
        return ExitStatus::Usage;
    }
    BoardWatch watch;
    if (StatusRead opened = watch.Open(SteadyMs()); !opened.Ok()) {
        ReportProblem(CannotUse(watch.Path(), opened.Problem));
        return ExitStatus::BbsFile;
    }
    std::string token_path = line.TokenFile.value_or(StateDirectory().empty() ? "" : StateDirectory() + "/token");
    if (token_path.empty()) {
        ReportProblem("no place for the token: set HOME or XDG_STATE_HOME, or give --token-file=FILE");
        return ExitStatus::ServeFailed;
    }
    web::TokenFile token = web::LoadOrCreateToken(token_path);
    if (!token.Problem.empty()) {
        ReportProblem(token.Problem);
        return ExitStatus::ServeFailed;
    }

    // SIGINT and SIGTERM are read from a descriptor by the watch; blocked
    // before the server's threads start, so that none of them takes one.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    BoardNow board;
    board.Take(watch.Nodes());
    web::Board seam{
        [&board] { return board.Nodes(); },
        [&board] { return board.History(); },
        [&board](const std::string& nodes, const std::string& text) { return board.Send(nodes, text); },
    };
    web::ServerSettings settings;
    settings.Address = line.Serve.Host;
    settings.Port = line.Serve.Port;
    settings.Public = line.Public;
    settings.Token = token.Token;
    settings.Log = LogLine;
    int code = ExitStatus::Success;
    {
        web::Server server(seam, settings);
        if (std::string problem = server.Start(); !problem.empty()) {
            ReportProblem(problem);
            code = ExitStatus::ServeFailed;
        } else {
            ReportProblem("serving " + Url(line.Serve, server.Port()) + (line.Public ? " (the node list to anyone)" : "") +
                          "; the token is in " + token_path + (token.Created ? " (new)" : ""));
            Follow(watch, board, server.Events(), signals);
        }
    }
    ::close(signals);
    return code;
}

}  // namespace quill
