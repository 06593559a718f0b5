/*
 * Writes one message to the node message files of the nodes addressed, notes who is on each node,
 * and records the attempts. SendToNodes turns the lines into bytes and reads the status file;
 * Deliver then fills one NodeDelivery per addressee, in the order given, Tell adds the caller, and
 * RecordDeliveries makes history entries of the list. A failure at one node stays in its
 * NodeDelivery and does not stop the others. SendNotes works from the finished SendOutcome alone,
 * without going back to the disk.
 */
#include "bbs/message_send.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "bbs/node_number.h"
#include "bbs/status_file.h"
#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/paths.h"

namespace quill {

namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Asks only whether the name exists, not whether it can be read; a failure of access for another
// reason, such as a directory that may not be searched, gives false too.
bool FileThere(const Text& path) { return ::access(path.str().c_str(), F_OK) == 0; }

NotSentReason CannotWrite(const Text& path, int code) {
    return {"cannot write ", path.str(), ": " + ProblemWords(ProblemOfDosCode(code, path.str(), IoDirection::Writing))};
}

// Who the status file, as the send finds it, has on the node.
void Tell(NodeDelivery& delivery, const std::optional<std::vector<NodeRecord>>& records) {
    // Without records, On and Caller keep the values a new NodeDelivery starts with.
    if (!records) return;
    delivery.On = CallerOn(*records, delivery.Node);
    // Nodes count from 1 and the records from 0, so node 3 is element 2. On is tested first
    // because a node without a record has no element to read.
    if (delivery.On == CallerNow::Caller) delivery.Caller = (*records)[static_cast<std::size_t>(delivery.Node - 1)].Name;
}

// Each addressee's message written, CONFIG.RA read and the directory
// listed only when a path is still to be found.
std::vector<NodeDelivery> Deliver(const std::vector<Addressee>& to, std::string_view bytes) {
    // One addressee without a path is enough to need CONFIG.RA; when all bring their paths, config
    // stays empty, directory stays unset, and the loop below uses neither.
    const bool finding = std::any_of(to.begin(), to.end(), [](const Addressee& a) { return a.Path.empty(); });
    const ConfigRead config = finding ? ReadConfigRecord() : ConfigRead{};
    std::optional<BbsDirectoryToWrite> directory;
    if (finding && config.Ok()) {
        directory.emplace(config.MessageDirectory);
        RemoveStaleTemporaries(directory->Names(), NodeMessageFile);
    }
    std::vector<NodeDelivery> deliveries;
    std::set<std::string> to_sync;  // the directories of the messages found: synced once
    for (const Addressee& addressee : to) {
        NodeDelivery& delivery = deliveries.emplace_back();
        delivery.Node = NodeOf(addressee.Number.view());
        const bool found = addressee.Path.empty();
        if (found) {
            // When CONFIG.RA could not be used, directory is unset and the target is asked for
            // from config alone. An empty path in the answer ends this addressee, with the
            // target's Why as the reason.
            const NodeMessageTarget target = directory ? NodeMessageTargetIn(config, addressee.Number, *directory)
                                                       : NodeMessageTargetIn(config, addressee.Number);
            delivery.Path = target.Path;
            delivery.Why = target.Why;
            if (delivery.Path.empty()) continue;
        } else {
            delivery.Path = addressee.Path;
        }
        // A file still there is a message the caller has not been shown.
        const bool waiting = FileThere(delivery.Path);
        // waiting has to be taken before this write, since afterwards the name exists in either
        // case. A path found here leaves its directory to the sync loop below, so ten nodes in one
        // directory cost one sync; a path that was given is not entered in to_sync.
        const int code = found ? ReplaceFileSwept(delivery.Path.view(), bytes, DirectorySync::Later)
                               : ReplaceFile(delivery.Path.view(), bytes, NodeMessageFile);
        if (code != DosError::None) {
            delivery.Why = CannotWrite(delivery.Path, code);
            continue;
        }
        delivery.Sent = true;
        // If the same node is addressed twice, the second write counts as a replacement of the
        // first, unless the first file is gone by then.
        delivery.Replaced = waiting;
        delivery.WrittenNs = NowNs();
        if (found) to_sync.insert(SplitPath(delivery.Path.str()).Directory);
    }
    // A message counts as sent only once its name is on disk.
    for (const std::string& written_in : to_sync) {
        const int code = SyncDirectory(written_in);
        if (code == DosError::None) continue;
        for (NodeDelivery& delivery : deliveries)
            if (delivery.Sent && SplitPath(delivery.Path.str()).Directory == written_in) {
                // One failed sync takes back every message found in that directory, as none of
                // their names is known to be on disk. WrittenNs keeps its value, but
                // RecordDeliveries passes it on only for a sent message.
                delivery.Sent = delivery.Replaced = false;
                delivery.Why = CannotWrite(delivery.Path, code);
            }
    }
    return deliveries;
}

// How the notes name the nodes where a message waits, by who is on them.
struct WaitingWords {
    CallerNow On;
    const char* One;   // after "Node 3"
    const char* Many;  // after "Nodes 3, 5" or "12 nodes"
};
// SendNotes goes through these in order, so the note on nodes without a caller comes before the
// one on nodes without a record.
constexpr WaitingWords Waits[] = {
    {CallerNow::NoCaller, " has no caller now: the message waits for the next one.",
     " have no caller now: the messages wait for the next ones."},
    {CallerNow::NoRecord, " has no record in %: the message waits for a caller.",
     " have no record in %: the messages wait for callers."},
};

// The words, the status file's name where they hold a %.
std::string Said(const char* words) {
    std::string text = words;
    if (const std::size_t at = text.find('%'); at != std::string::npos) text.replace(at, 1, StatusFileName);
    return text;
}

// nodes must not be empty. For nodes 3 and 5 without a caller the listed form takes 67 characters:
// at width 67 it is returned, at 66 the note begins "2 nodes" instead. The width is not checked
// for a single node or for the counted form.
std::string WaitingNote(const WaitingWords& words, const std::vector<int>& nodes, std::size_t width) {
    if (nodes.size() == 1) return "Node " + std::to_string(nodes[0]) + Said(words.One);
    const std::string rest = Said(words.Many);
    std::string list;
    for (int node : nodes) list += (list.empty() ? "" : ", ") + std::to_string(node);
    if (std::string all = "Nodes " + list + rest; all.size() <= width) return all;
    return std::to_string(nodes.size()) + " nodes" + rest;
}

}  // namespace

// The empty path is what makes Deliver look for the file.
std::vector<Addressee> AddresseesOf(const std::vector<int>& nodes) {
    std::vector<Addressee> to;
    for (int node : nodes) to.push_back({Text(std::to_string(node)), Text()});
    return to;
}

// True for an empty list as well, so a send to nobody passes.
bool SendOutcome::AllSent() const {
    return std::all_of(Nodes.begin(), Nodes.end(), [](const NodeDelivery& d) { return d.Sent; });
}

// The store lives in this function until the send returns, so the pointer handed on stays valid
// throughout. With no history kept the pointer is null and the outcome still has Recorded true.
SendOutcome SendToNodes(const std::vector<Addressee>& to, const std::vector<std::string>& lines,
                        std::string_view via) {
    const std::optional<StoreOptions> kept = HistoryStoreOptions();
    std::optional<BoardStore> history;
    if (kept) history.emplace(*kept);
    return SendToNodes(to, lines, via, history ? &*history : nullptr);
}

// The status file is read before the first write, so the callers told are those from just before
// delivery. The history comes last because it needs both the results of Deliver and the callers
// from Tell.
SendOutcome SendToNodes(const std::vector<Addressee>& to, const std::vector<std::string>& lines,
                        std::string_view via, BoardStore* history) {
    SendOutcome outcome;
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    outcome.Bytes = NodeMessageBytes(views);
    const std::optional<std::vector<NodeRecord>> records = ReadRecordsNow();
    outcome.Nodes = Deliver(to, outcome.Bytes);
    for (NodeDelivery& delivery : outcome.Nodes) Tell(delivery, records);
    if (history) outcome.HistoryProblem = RecordDeliveries(*history, lines, via, outcome.Nodes, outcome.Bytes);
    outcome.Recorded = outcome.HistoryProblem == StoreProblem::None;
    return outcome;
}

StoreProblem RecordDeliveries(BoardStore& history, std::span<const std::string> lines, std::string_view via,
                              std::span<const NodeDelivery> deliveries, const std::string& bytes) {
    // One time for the whole send, as the sysop sent it.
    const auto now = std::chrono::system_clock::now();
    const std::string time = IsoTime(now);
    std::vector<std::string> text;
    for (const std::string& line : lines) text.push_back(HistoryLineText(line));
    std::vector<NewMessage> batch;
    for (const NodeDelivery& delivery : deliveries) {
        // NodeOf gave a number below the lowest node, so there is no node to file the attempt
        // under.
        if (delivery.Node < LowestNode) continue;
        NewMessage& message = batch.emplace_back();
        SentEntry& entry = message.Sent;
        entry.Time = time;
        entry.UnixTime = std::chrono::system_clock::to_time_t(now);
        entry.Node = delivery.Node;
        if (delivery.On == CallerNow::Caller) entry.Caller = Cp437ToUtf8(delivery.Caller.view());
        entry.Lines = text;
        // NotSent is tested first; ReplacedUnseen therefore always means that the new message was
        // delivered.
        entry.Result = !delivery.Sent      ? SendResult::NotSent
                       : delivery.Replaced ? SendResult::ReplacedUnseen
                                           : SendResult::Sent;
        entry.Reason = delivery.Why.Whole();
        entry.Via = std::string(via);
        entry.Path = delivery.Path.str();
        // A failed attempt is recorded with its reason and text lines, but without file bytes or a
        // delivery time.
        if (delivery.Sent) {
            message.Bytes = bytes;
            message.DeliveredNs = delivery.WrittenNs;
        }
    }
    // With nothing to record the store is not called, and the result counts as success.
    return batch.empty() ? StoreProblem::None : history.Record(batch);
}

// Only delivered messages are named here; a node whose write failed is left out, whoever is on it.
// An outcome with nothing to tell gives an empty list.
std::vector<std::string> SendNotes(const SendOutcome& outcome, std::size_t width) {
    std::vector<std::string> notes;
    for (const WaitingWords& words : Waits) {
        std::vector<int> nodes;
        for (const NodeDelivery& delivery : outcome.Nodes)
            if (delivery.Sent && delivery.On == words.On) nodes.push_back(delivery.Node);
        if (!nodes.empty()) notes.push_back(WaitingNote(words, nodes, width));
    }
    if (!outcome.Recorded) notes.emplace_back(HistoryNotWritten);
    return notes;
}

std::string ReplacedNotice(int node) {
    return "Node " + std::to_string(node) + ": the message replaced one not yet seen.";
}

}  // namespace quill
