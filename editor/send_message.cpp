#include "editor/send_message.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/node_number.h"
#include "bbs/status_file.h"
#include "console/console.h"
#include "editor/window_view.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "screen/key_reading.h"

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

// At the cursor, in the window and attribute in force; the path's bytes as
// glyphs, never as controls.
[[noreturn]] void EndRunOnConfig(const ConfigRead& read) {
    const BbsPath& config = read.Config;
    const std::string lead = " Error Reading ";
    std::vector<std::string> report{lead + config.Shown(), " Exiting with Errorlevel 1"};
    // Nothing could be tried: the drive has no mapping, say; or what was
    // read is no path.
    if (config.Path.empty())
        report.push_back(PathProblemText(config));
    else if (read.Opened)
        report.push_back(std::string(ConfigFileName) + " " + ProblemWords(read.Problem));
    WriteText(lead);
    WriteGlyphs(config.Shown());
    WriteLine();
    for (std::size_t line = 1; line < report.size(); ++line) WriteLine(report[line]);
    Halt(1, report);
}

}  // namespace

NodeMessageTarget ReadConfig(const Text& node_number_text, OnFailure on_failure) {
    const ConfigRead config = ReadConfigRecord();
    if (!config.Ok() && on_failure == OnFailure::EndRun) {
        // A read that worked, of a text that is no path, has no DOS code.
        if (!config.Opened || config.DosCode == DosError::None) EndRunOnConfig(config);
        HaltOnIoError(config.DosCode, config.Config.Path);
    }
    return NodeMessageTargetIn(config, node_number_text);
}

std::string NodeMessageBytes(const LineList& lines) {
    // A line can lie just past the count (after a failed insert).
    const int last = std::min<int>(lines.Count + 1, lines.Capacity);
    std::vector<Text> texts;
    for (int slot = 1; slot <= last; ++slot)
        if (HasLine(lines, slot)) texts.push_back(GetLine(lines, slot));
    std::vector<std::string_view> views;
    for (const Text& text : texts) views.push_back(text.view());
    return NodeMessageBytes(views);
}

namespace {

// "3, 5"
void AddNode(Text& list, const Text& node) { list += (list.empty() ? Text() : Text(", ")) + node; }

// A message delivered to nodes nobody is on waits for their next callers:
// the sysop is told so under the key help.
void TellWhoWaits(EditWindow& window, const std::vector<int>& delivered) {
    const std::vector<int> waiting = NodesWithoutCaller(delivered);
    if (waiting.empty()) return;
    // " words " from the frame's left column to the screen's edge.
    const std::size_t room = static_cast<std::size_t>(ScreenCols - window.Left - 1);
    ShowSendNotice(window, Text(NoCallerNotice(waiting, room)));
}

// F10 for the nodes picked before the run: the same file to each.
void SendToEach(EditWindow& window) {
    EditorState& editor = *window.Editor;
    const std::string bytes = NodeMessageBytes(*window.Lines);
    const std::vector<Delivery> deliveries = DeliverToEach(editor.SendTo, bytes);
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
    TellWhoWaits(window, delivered);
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
    if (window.FileName.empty()) {
        // Read again on every try until it works; the text stays meanwhile.
        NodeMessageTarget target = ReadConfig(editor.NodeNumberText);
        if (target.Path.empty()) {
            editor.SentMarker = Text();
            ShowNotSent(window, target.Why);
            return;
        }
        window.FileName = target.Path;
    }
    std::string bytes = NodeMessageBytes(*window.Lines);
    const Delivery delivery = DeliverTo(window.FileName, bytes);
    if (delivery.Sent) {
        DrawActiveFrame(window);  // no earlier notice under the status line
        editor.SentMarker = window.FileName;
        editor.Replaced = delivery.Replaced ? editor.NodeNumberText : Text();
        editor.ReplacedUntil = KeysRead() + 1;
        window.SentBytes = std::move(bytes);
        if (const int node = NodeOf(editor.NodeNumberText); node > 0) TellWhoWaits(window, {node});
        return;
    }
    editor.SentMarker = editor.Replaced = Text();
    ShowNotSent(window, delivery.Why);
}

}  // namespace quill
