/*
 * Holds the last records the watch read and answers the web server's threads from them. Take
 * compares new records with the kept ones and builds the documents for the pages. Send picks its
 * online nodes from the same records, so Take must have run before a send to all can find anyone.
 * The mutex guards the records and covers a whole send.
 */
#include "app/board_now.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "app/node_list.h"
#include "app/options.h"
#include "app/send_command.h"
#include "bbs/history.h"
#include "bbs/node_fields.h"
#include "bbs/message_send.h"
#include "runtime/paths.h"

namespace quill {

namespace {

// The text read as --send reads a file: from a file in memory.
MessageRead ReadText(const std::string& text) {
    int fd = ::memfd_create("message", MFD_CLOEXEC);
    // A short write counts as a failure, so that no cut message is sent. The offset stands at the
    // end after writing and must go back to 0, or the reader would find nothing.
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0) ::close(fd);
        return {std::nullopt, "the message cannot be held for reading; nothing sent", {}};
    }
    TextInFile file;
    OpenTextInDescriptor(file, fd, "the message");
    MessageRead read = ReadMessage(file);
    CloseTextIn(file);
    return read;
}

}  // namespace

BoardNow::BoardNow() {
    // Left empty when no history is kept: History then gives an empty list, and Send records
    // nothing.
    if (std::optional<StoreOptions> kept = HistoryStoreOptions()) history_.emplace(std::move(*kept));
}

std::optional<NodesChange> BoardNow::Take(const NodeTable& table) {
    std::vector<NodeRecord> records;
    for (const NodeState& node : table.Nodes) records.push_back(node.Record);
    std::vector<std::size_t> changed;
    bool whole = false;
    {
        std::lock_guard lock(mutex_);
        // taken_ tells a first call from an unchanged one: an empty table on the first call equals
        // the empty records_, yet must still bring a document.
        if (taken_ && records == records_) return std::nullopt;
        // With another count the positions can no longer be compared one by one, so the pages get
        // everything.
        whole = !taken_ || records.size() != records_.size();
        for (std::size_t i = 0; !whole && i < records.size(); ++i)
            if (records[i] != records_[i]) changed.push_back(i);
        // The lock ends after this copy; the documents are built from the local records, so a slow
        // build holds up no send.
        records_ = records;
        taken_ = true;
    }
    using Json = nlohmann::ordered_json;
    Json nodes = Json::array();
    // Nodes count from 1: the record at index 0 is node 1.
    for (std::size_t i = 0; i < records.size(); ++i) nodes.push_back(NodeJson(static_cast<int>(i + 1), records[i]));
    const std::string time = IsoTime(std::chrono::system_clock::now());
    auto event = [&time](const char* kind, Json list) {
        Json json = {{"time", time}, {"event", kind}, {"nodes", std::move(list)}};
        // Bytes that are no valid UTF-8 are replaced; by default dump would throw on them.
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    NodesChange change;
    change.Whole = event("nodes", nodes);
    if (whole) {
        change.Changed = change.Whole;
    } else {
        Json differ = Json::array();
        // Copies out of nodes, which must therefore stay whole until the document takes it by move
        // at the end. If only node 3 changed, the list holds nodes[2] alone.
        for (std::size_t i : changed) differ.push_back(nodes[i]);
        change.Changed = event("changed", std::move(differ));
    }
    change.Document = NodeListJsonOf(std::move(nodes));
    return change;
}

std::string BoardNow::History() {
    if (!history_) return MessagesJson({});
    StoreAnswer<std::vector<SentMessage>> newest = history_->Newest(HistoryShownMessages);
    // Only the file's name goes into the message, without its directory.
    if (!newest.Ok()) throw std::runtime_error(SplitPath(history_->Path()).Name + " " + StoreProblemWords(newest.Problem));
    return MessagesJson(newest.Answer);
}

web::SendResult BoardNow::Send(const std::string& nodes_text, const std::string& text) {
    std::optional<NodeSelection> selection = ParseNodeSelection(nodes_text);
    // Tested before the lock, so that a mistyped list is answered without waiting for another
    // send.
    if (!selection) return {"invalid nodes '" + nodes_text + "': " + NodeSelectionHint(), {}, {}};
    // Held to the end: records_ must not change while the nodes are chosen, and a Take that comes
    // meanwhile waits for the send.
    std::lock_guard lock(mutex_);
    MessageRead message = ReadText(text);
    if (!message.Lines) return {message.Problem, {}, {}};
    // Only "all" is narrowed to the nodes with a caller; nodes named one by one are kept as given.
    std::vector<int> nodes = selection->All ? OnlineNodes(records_) : selection->Nodes;
    if (nodes.empty()) return {NobodyToSendTo, {}, {}};
    const SendOutcome outcome = SendToNodes(AddresseesOf(nodes), *message.Lines, "web", history_ ? &*history_ : nullptr);
    web::SendResult result;
    result.Nodes = outcome.Nodes;
    result.Notes = message.Notes;
    // What --send warns of, in its words, for the page to show as they are.
    for (const NodeDelivery& delivery : outcome.Nodes)
        if (delivery.Sent && delivery.Replaced) result.Notes.push_back(ReplacedNotice(delivery.Node));
    for (std::string& note : SendNotes(outcome)) result.Notes.push_back(std::move(note));
    return result;
}

}  // namespace quill
