#include "editor/node_message.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "editor/window_view.h"
#include "runtime/dos_path.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "screen/key_reading.h"

namespace quill {

namespace {

// The BBS's display codes: 0B "[" and two hex digits set the colour, 06 "A"
// is the caller's name, 0C clears the screen, 01 waits for Enter.
constexpr char Colour = '\x0B';
constexpr char CallerName = '\x06';
constexpr char ClearScreenCode = '\x0C';
constexpr char WaitForEnter = '\x01';
constexpr char Rule = '\xC4';
constexpr int RuleLength = 78;
constexpr char EnterCorner = '\xD9';  // the end of the <--' drawn for Enter

std::string ColourCode(const char* hex) { return std::string(1, Colour) + "[" + hex; }

std::string Header() {
    return ColourCode("0B") + " Message to:" + ColourCode("0E") + " " + CallerName + "A" + " " + ColourCode("0B") +
           " From The Sysop Via " + ColourCode("0D") + "Quillomatic";
}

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

// How a CONFIG.RA that did not open is told; any other code by its name.
struct OpenFailure {
    int Code;
    const char* Words;
};
constexpr OpenFailure OpenFailures[] = {
    {DosError::FileNotFound, "missing"},
    {DosError::PathNotFound, "missing"},
    {DosError::AccessDenied, "not readable"},  // a directory, too
};

std::string OpenFailureWords(int code) {
    for (const OpenFailure& failure : OpenFailures)
        if (failure.Code == code) return failure.Words;
    return DosErrorName(code);
}

// At the cursor, in the window and attribute in force; the path's bytes as
// glyphs, never as controls.
[[noreturn]] void EndRunOnConfig(const BbsPath& config) {
    const std::string lead = " Error Reading ";
    std::vector<std::string> report{lead + config.Shown(), " Exiting with Errorlevel 1"};
    // Nothing could be tried: the drive has no mapping, say.
    if (config.Path.empty()) report.push_back(PathProblemText(config));
    WriteText(lead);
    WriteGlyphs(config.Shown());
    WriteLine();
    for (std::size_t line = 1; line < report.size(); ++line) WriteLine(report[line]);
    Halt(1, report);
}

// The node message directory out of CONFIG.RA, or why it cannot be read.
std::optional<NotSentReason> ReadMessageDirectory(std::string& directory, ConfigFailure on_failure) {
    const BbsPath config = FindBbsFile("", "CONFIG.RA");
    const bool end_run = on_failure == ConfigFailure::EndRun;
    if (config.Path.empty()) {
        if (end_run) EndRunOnConfig(config);
        return NotSentReason{PathProblemText(config), "", ""};
    }
    RecordFile file;
    if (int code = OpenRecordFile(file, config.Path, ConfigRecordSize); code != DosError::None) {
        if (end_run) EndRunOnConfig(config);
        return NotSentReason{"", config.Path, " " + OpenFailureWords(code)};
    }
    std::array<std::uint8_t, ConfigRecordSize> record{};
    const bool whole = RecordFileSize(file) >= ConfigRecordSize;
    const int code = whole ? TryReadRecord(file, record.data()) : DosError::ReadError;
    CloseRecordFile(file);
    if (code != DosError::None) {
        if (end_run) HaltOnIoError(code, config.Path);
        return NotSentReason{"", config.Path, whole ? " read error" : " too short"};
    }
    directory.assign(reinterpret_cast<const char*>(&record[MessageDirectoryOffset + 1]), record[MessageDirectoryOffset]);
    return std::nullopt;
}

// The name of a node's message file: NODE3.RA.
std::string NodeMessageName(std::string_view node_number_text) {
    return "NODE" + std::string(node_number_text) + ".RA";
}

// The node a message file's name is for, in any case; 0 for another name.
// The BBS asks for node 3's as NODE3.RA: NODE03.RA is no node's.
int NodeOfMessageName(const std::string& name) {
    const std::string around = NodeMessageName("");
    const std::size_t fixed = around.size(), before = around.find('.');
    if (name.size() <= fixed || name.size() > fixed + NodeNumberWidth) return 0;
    const std::string digits = name.substr(before, name.size() - fixed);
    if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return SameNameAnyCase(name, NodeMessageName(digits)) ? std::stoi(digits) : 0;
}

}  // namespace

NodeMessageTarget ReadConfig(const Text& node_number_text, ConfigFailure on_failure) {
    std::string directory;
    if (std::optional<NotSentReason> why = ReadMessageDirectory(directory, on_failure)) return {Text(), *why};
    // Esc at the node prompt takes an empty number too: no node reads NODE.RA.
    if (node_number_text.empty() || node_number_text == "0") return {Text(), {"no node number given", "", ""}};
    // Every problem is refused here, an unset RA too: the message never
    // goes to the root directory instead.
    BbsPath node = BbsFileToWrite(directory, NodeMessageName(node_number_text.view()));
    if (!node.Ok()) return {Text(), {PathProblemText(node), "", ""}};
    return {Text(node.Path), {}};
}

WaitingMessages FindWaitingMessages() {
    WaitingMessages waiting;
    std::string directory;
    if (ReadMessageDirectory(directory, ConfigFailure::Report)) return waiting;
    // The directory itself, found in any case as a send finds it.
    const std::string itself = ".";
    BbsPath place = FindBbsFile(directory, itself);
    if (!place.Ok()) return waiting;
    waiting.Directory = place.Path.substr(0, place.Path.size() - itself.size());
    std::error_code error;
    for (std::filesystem::directory_iterator it(waiting.Directory, error), end; !error && it != end;
         it.increment(error))
        if (int node = NodeOfMessageName(it->path().filename().string()); node > 0) waiting.Nodes.push_back(node);
    std::sort(waiting.Nodes.begin(), waiting.Nodes.end());
    return waiting;
}

std::string EncodeConfigRecord(std::string_view message_directory, char fill) {
    std::string record(ConfigRecordSize, fill);
    std::string_view kept = message_directory.substr(0, Text::MaxLength);
    record[MessageDirectoryOffset] = static_cast<char>(kept.size());
    record.replace(MessageDirectoryOffset + 1, kept.size(), kept);
    return record;
}

std::string NodeMessageBytes(const LineList& lines) {
    std::string out;
    AppendTextLine(out, std::string(1, ClearScreenCode));
    AppendTextLine(out, Header());
    AppendTextLine(out, ColourCode("01") + std::string(RuleLength, Rule));
    AppendTextLine(out, "");
    AppendTextLine(out, ColourCode("0F"));
    AppendTextLine(out, "");
    // A line can lie just past the count (after a failed insert).
    int last = std::min<int>(lines.Count + 1, lines.Capacity);
    for (int slot = 1; slot <= last; ++slot)
        if (HasLine(lines, slot)) AppendTextLine(out, GetLine(lines, slot).view());
    AppendTextLine(out, ColourCode("0A"));
    AppendTextLine(out, "");
    AppendTextLine(out, std::string("Press <") + Rule + Rule + EnterCorner + " to Continue" + WaitForEnter);
    return out;
}

namespace {

bool FileThere(const Text& path) { return ::access(path.str().c_str(), F_OK) == 0; }

// "3, 5"
void AddNode(Text& list, const Text& node) { list += (list.empty() ? Text() : Text(", ")) + node; }

// F10 for the nodes picked before the run: the same file to each.
void SendToEach(EditWindow& window) {
    EditorState& editor = *window.Editor;
    const std::string bytes = NodeMessageBytes(*window.Lines);
    Text failed;
    NotSentReason why;
    editor.Replaced = Text();
    for (const Text& node : editor.SendTo) {
        Delivery delivery = DeliverMessage(node, bytes);
        if (!delivery.Sent && failed.empty()) why = delivery.Why;
        if (!delivery.Sent) AddNode(failed, node);
        if (delivery.Replaced) AddNode(editor.Replaced, node);
        if (delivery.Sent) editor.SentMarker = delivery.Path;
    }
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

Delivery DeliverTo(const Text& path, std::string_view bytes) {
    // A file still there is a message the caller has not been shown.
    const bool waiting = FileThere(path);
    // Sent means written whole: the BBS sees the old file or the new one.
    if (int code = ReplaceFile(path.view(), bytes); code != DosError::None)
        return {false, false, path, {"cannot write ", path.str(), ""}, code};
    return {true, waiting, path, {}, DosError::None};
}

Delivery DeliverMessage(const Text& node_number_text, std::string_view bytes) {
    NodeMessageTarget target = ReadConfig(node_number_text);
    if (target.Path.empty()) return {false, false, Text(), target.Why, DosError::None};
    return DeliverTo(target.Path, bytes);
}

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
        return;
    }
    editor.SentMarker = editor.Replaced = Text();
    ShowNotSent(window, delivery.Why);
}

}  // namespace quill
