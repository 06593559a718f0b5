#include "editor/send_message.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/message_send.h"
#include "console/console.h"
#include "editor/window_view.h"
#include "runtime/files.h"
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

// "3, 5"
void AddNode(Text& list, const Text& node) { list += (list.empty() ? Text() : Text(", ")) + node; }

// What the send tells besides, under the key help: where the message
// waits for a caller, a history that could not be written.
void TellAfterSend(EditWindow& window, const SendOutcome& outcome) {
    // " words " from the frame's left column to the screen's edge.
    const std::size_t room = static_cast<std::size_t>(ScreenCols - window.Left - 1);
    std::string notice;
    for (const std::string& note : SendNotes(outcome, room)) notice += (notice.empty() ? "" : "  ") + note;
    if (!notice.empty()) ShowSendNotice(window, Text(notice.substr(0, room)));
}

}  // namespace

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

void SendMessage(EditWindow& window) {
    EditorState& editor = *window.Editor;
    // To the nodes picked before the run, or to the prompt's, where an
    // earlier send or import found its path: there without CONFIG.RA read
    // again, which is read on every try until it works.
    const bool many = editor.SendTo.size() > 1;
    std::vector<Addressee> to;
    if (many)
        for (const Text& node : editor.SendTo) to.push_back({node, Text()});
    else
        to.push_back({editor.NodeNumberText, window.FileName});
    const SendOutcome outcome = SendToNodes(to, MessageLines(*window.Lines), editor.Via);
    if (!many && !outcome.Nodes.front().Path.empty()) window.FileName = outcome.Nodes.front().Path;
    Text failed;
    NotSentReason why;
    editor.SentMarker = editor.Replaced = Text();
    for (std::size_t i = 0; i < outcome.Nodes.size(); ++i) {
        const NodeDelivery& delivery = outcome.Nodes[i];
        if (!delivery.Sent) {
            if (failed.empty()) why = delivery.Why;
            AddNode(failed, to[i].Number);
            continue;
        }
        if (delivery.Replaced) AddNode(editor.Replaced, to[i].Number);
        editor.SentMarker = delivery.Path;
    }
    TellAfterSend(window, outcome);
    if (failed.empty()) {
        DrawActiveFrame(window);  // no earlier notice under the status line
        editor.ReplacedUntil = KeysRead() + 1;
        window.SentBytes = outcome.Bytes;
        return;
    }
    editor.SentMarker = editor.Replaced = Text();
    ShowNotSent(window, why, many ? failed.str() : std::string());
}

}  // namespace quill
