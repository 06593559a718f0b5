#include "app/board_now.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>

#include "app/node_list.h"
#include "app/options.h"
#include "app/send_command.h"
#include "bbs/history.h"
#include "runtime/halt.h"
#include "web/server.h"

namespace quill {

namespace {

// The text read as --send reads a file: from a file in memory.
MessageRead ReadText(const std::string& text) {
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

}  // namespace

std::optional<NodesChange> BoardNow::Take(const NodeTable& table) {
    std::vector<NodeRecord> records;
    for (const NodeState& node : table.Nodes) records.push_back(node.Record);
    std::string document = NodeListJson(records);
    std::lock_guard lock(mutex_);
    records_ = std::move(records);
    if (document == document_) return std::nullopt;
    document_ = document;
    return NodesChange{document_, web::NodesEvent(document_, IsoTime(std::chrono::system_clock::now()))};
}

std::string BoardNow::History() {
    std::string messages;
    for (const SentMessage& message : ReadHistory(FindHistoryLog(), HistoryShownBytes).Messages) {
        std::string line = MessageJson(message);
        line.pop_back();
        messages += (messages.empty() ? "" : ",") + line;
    }
    return "{\"messages\":[" + messages + "]}";
}

web::SendResult BoardNow::Send(const std::string& nodes_text, const std::string& text) {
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

}  // namespace quill
