#include "editor/node_message.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "editor/window_view.h"
#include "runtime/environment.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/paths.h"
#include "screen/text_helpers.h"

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

// Says on the frame line that the message did not go out, and where to.
void ShowNotSent(const EditWindow& window, const Text& path) {
    const Text prefix = " NOT SENT - cannot write ";
    const Text cut = "...";  // in place of the front of a path too long to show
    // The path ends a column short of the line.
    const int room = std::max(0, window.Cols - static_cast<int>(prefix.size()) - 1);
    Text shown = static_cast<int>(path.size()) <= room
                     ? path
                     : cut + RightPart(path, room - static_cast<int>(cut.size()));
    ShowFrameNotice(window, prefix + shown);
}

}  // namespace

Text ReadConfig(const Text& node_number_text) {
    Text directory = AddBackslash(GetEnvironment("RA"));
    Text config_path = directory + "CONFIG.RA";
    RecordFile config;
    if (OpenRecordFile(config, config_path.view(), ConfigRecordSize) != DosError::None) {
        Text first = Text(" Error Reading ") + config_path;
        const char* second = " Exiting with Errorlevel 1";
        WriteLine(first);
        WriteLine(second);
        Halt(1, {first.str(), second});
    }
    std::array<std::uint8_t, ConfigRecordSize> record{};
    ReadRecord(config, record.data());
    CloseRecordFile(config);
    Text message_directory(
        std::string_view(reinterpret_cast<const char*>(&record[MessageDirectoryOffset + 1]), record[MessageDirectoryOffset]));
    return AddBackslash(message_directory) + "NODE" + node_number_text + ".RA";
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

void SendMessage(EditWindow& window) {
    EditorState& editor = *window.Editor;
    if (window.FileName.empty()) window.FileName = ReadConfig(editor.NodeNumberText);
    // Sent means written whole: the BBS sees the old file or the new one.
    if (ReplaceFile(window.FileName.view(), NodeMessageBytes(*window.Lines)) == DosError::None) {
        DrawActiveFrame(window);  // no earlier notice under the status line
        editor.SentMarker = window.FileName;
        return;
    }
    editor.SentMarker = Text();
    ShowNotSent(window, window.FileName);
}

}  // namespace quill
