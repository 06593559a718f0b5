#include "editor/send_message.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/history.h"
#include "bbs/node_number.h"
#include "bbs/status_file.h"
#include "console/console.h"
#include "editor/window_view.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "draw/key_reading.h"

namespace quill {

namespace {

// Says on the frame line that the message did not go out, and why; when
// it went to several nodes, to which of them it did not.
void ShowNotSent(EditWindow& window, const NotSentReason& why, const std::string& nodes = {}) {
    const std::string lead = " NOT SENT" + (nodes.empty() ? "" : " to " + nodes) + " - " + why.Lead;
    const std::string cut = "...";  // in place of the front of a path too long to show
    // The notice ends a column short of the line.
    const std::size_t room =
        static_cast<std::size_t>(std::max(0, window.Cols - 1 - static_cast<int>(lead.size() + why.Tail.size())));
    std::string path = why.Path;
    if (path.size() > room) path = room > cut.size() ? cut + path.substr(path.size() - (room - cut.size())) : "";
    ShowFrameNotice(window, Text(lead + path + why.Tail));
}

}  // namespace

NodeMessageTarget ReadConfig(const Text& node_number_text) { return FindNodeMessageTarget(node_number_text); }

std::vector<std::string> MessageLines(const LineList& lines) {
    // A line can lie just past the count (after a failed insert).
    const int last = std::min<int>(lines.Count + 1, lines.Capacity);
    std::vector<std::string> texts;
    for (int slot = 1; slot <= last; ++slot)
        if (HasLine(lines, slot)) texts.push_back(GetLine(lines, slot).str());
    return texts;
}

std::string NodeMessageBytes(const LineList& lines) {
    const std::vector<std::string> texts = MessageLines(lines);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return NodeMessageBytes(views);
}

namespace {

// "3, 5"
void AddNode(Text& list, const Text& node) { list += (list.empty() ? Text() : Text(", ")) + node; }

// Each attempt written into the history of sent messages; false when the
// history could not be written (the send stands).
bool Record(const EditWindow& window, const std::vector<int>& nodes, const std::vector<Delivery>& deliveries) {
    const std::vector<std::string> lines = MessageLines(*window.Lines);
    std::vector<DeliveryRecord> records;
    for (std::size_t i = 0; i < nodes.size() && i < deliveries.size(); ++i) {
        const Delivery& delivery = deliveries[i];
        records.push_back({nodes[i], lines, delivery.Sent, delivery.Replaced, delivery.Why.Whole(), delivery.Path.str(),
                           window.Editor->Via});
    }
    return RecordDeliveries(FindHistoryLog(), records);
}

// A message delivered to nodes nobody is on waits for their next callers,
// and a history that could not be written is no failed send: the sysop is
// told both under the key help.
void TellAfterSend(EditWindow& window, const std::vector<int>& delivered, bool recorded) {
    // " words " from the frame's left column to the screen's edge.
    const std::size_t room = static_cast<std::size_t>(ScreenCols - window.Left - 1);
    const std::vector<int> waiting = NodesWithoutCaller(delivered);
    std::string notice = waiting.empty() ? std::string() : NoCallerNotice(waiting, room);
    if (!recorded) notice += std::string(notice.empty() ? "" : "  ") + HistoryNotWritten;
    if (!notice.empty()) ShowSendNotice(window, Text(notice.substr(0, room)));
}

// F10 for the nodes picked before the run: the same file to each.
void SendToEach(EditWindow& window) {
    EditorState& editor = *window.Editor;
    const std::string bytes = NodeMessageBytes(*window.Lines);
    const std::vector<Delivery> deliveries = DeliverToEach(editor.SendTo, bytes);
    std::vector<int> nodes;
    for (const Text& node : editor.SendTo) nodes.push_back(NodeOf(node));
    const bool recorded = Record(window, nodes, deliveries);
    Text failed;
    NotSentReason why;
    std::vector<int> delivered;
    editor.Replaced = Text();
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        const Delivery& delivery = deliveries[i];
        const Text& node = editor.SendTo[i];
        if (!delivery.Sent && failed.empty()) why = delivery.Why;
        if (!delivery.Sent) AddNode(failed, node);
        if (delivery.Replaced) AddNode(editor.Replaced, node);
        if (delivery.Sent) {
            editor.SentMarker = delivery.Path;
            delivered.push_back(NodeOf(node));
        }
    }
    TellAfterSend(window, delivered, recorded);
    if (failed.empty()) {
        DrawActiveFrame(window);  // no earlier notice under the status line
        editor.ReplacedUntil = KeysRead() + 1;
        window.SentBytes = bytes;
        return;
    }
    editor.SentMarker = Text();
    ShowNotSent(window, why, failed.str());
}

}  // namespace

void SendMessage(EditWindow& window) {
    EditorState& editor = *window.Editor;
    if (editor.SendTo.size() > 1) {
        SendToEach(window);
        return;
    }
    const int node = NodeOf(editor.NodeNumberText);
    if (window.FileName.empty()) {
        // Read again on every try until it works; the text stays meanwhile.
        NodeMessageTarget target = ReadConfig(editor.NodeNumberText);
        if (target.Path.empty()) {
            editor.SentMarker = Text();
            ShowNotSent(window, target.Why);
            if (node > 0 && !Record(window, {node}, {Delivery{false, false, Text(), target.Why}}))
                TellAfterSend(window, {}, false);
            return;
        }
        window.FileName = target.Path;
    }
    std::string bytes = NodeMessageBytes(*window.Lines);
    const Delivery delivery = DeliverTo(window.FileName, bytes);
    const bool recorded = node <= 0 || Record(window, {node}, {delivery});
    if (delivery.Sent) {
        DrawActiveFrame(window);  // no earlier notice under the status line
        editor.SentMarker = window.FileName;
        editor.Replaced = delivery.Replaced ? editor.NodeNumberText : Text();
        editor.ReplacedUntil = KeysRead() + 1;
        window.SentBytes = std::move(bytes);
        TellAfterSend(window, node > 0 ? std::vector<int>{node} : std::vector<int>{}, recorded);
        return;
    }
    editor.SentMarker = editor.Replaced = Text();
    ShowNotSent(window, delivery.Why);
    TellAfterSend(window, {}, recorded);
}

}  // namespace quill
