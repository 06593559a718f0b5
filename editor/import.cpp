#include "editor/import.h"

#include <string>
#include <string_view>
#include <vector>

#include "bbs/file_problem.h"
#include "console/console.h"
#include "editor/send_message.h"
#include "editor/window_view.h"
#include "editor/wrap.h"
#include "input/field_editor.h"
#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/key_reading.h"
#include "screen/key_window.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

constexpr std::string_view Prompt = "Filename: ";
constexpr int PromptWidth = static_cast<int>(Prompt.size());
constexpr std::uint8_t NameColumn = PromptWidth + 1;

// Tells the sysop something on the frame line and waits for a key.
void Notice(EditWindow& window, const Text& notice) {
    ShowFrameNotice(window, notice);
    WaitAnyKey();
    // Read: it would otherwise stay under the next status line.
    DrawActiveFrame(window);
}

// A line's first 255 characters take up to four bytes each in UTF-8: that
// much of every line is read before the file's encoding is known.
constexpr std::size_t RawLineKeep = Text::MaxLength * 4;

// The file's lines in CP437, as many as the list could hold and one more.
// A file that is UTF-8 throughout, with a character beyond ASCII, is
// converted (a character the code page lacks takes its plain form or '?');
// any other file, a CP437 one from DOS among them, is kept byte for byte.
// Either way a line keeps its first 255 characters.
std::vector<Text> ReadFileLines(TextInFile& file, int capacity) {
    std::vector<std::string> raw;
    Utf8Check check;
    std::string line;
    bool cut = false;
    while (static_cast<int>(raw.size()) <= capacity && ReadRawLine(file, line, RawLineKeep, cut)) {
        // The line end counts, so that a character cannot begin on one line
        // and end on the next; of a line cut short its cut-off end does not.
        check.Add(cut ? line : line + '\n', cut);
        raw.push_back(std::move(line));
    }
    const bool utf8 = check.IsUtf8();
    std::vector<Text> lines;
    lines.reserve(raw.size());
    for (const std::string& bytes : raw) lines.emplace_back(utf8 ? Utf8ToCp437(bytes) : bytes);
    return lines;
}

// Stores the lines from line 1 on, each split to cols. False when the list
// was full before the lines ended.
bool StoreLines(LineList& list, int cols, const std::vector<Text>& lines) {
    const int capacity = list.Capacity;
    int n = 0;
    for (Text line : lines) {
        if (++n > capacity) return false;
        while (line.size() > static_cast<std::size_t>(cols)) {
            SplitLongLine(list, cols, line, n);
            if (++n > capacity) return false;
        }
        SetLine(list, n, line);
    }
    return true;
}

}  // namespace

ImportResult ReadMessageText(TextInFile& file, LineList& lines, int cols) {
    ClearLines(lines);
    ImportResult result;
    result.Whole = StoreLines(lines, cols, ReadFileLines(file, lines.Capacity));
    result.Error = file.Error;
    result.Cut = file.Cut;
    return result;
}

std::string MessageFromFile(TextInFile& file, int cols, int capacity, ImportResult& result) {
    LineList* lines = NewLineList(capacity);
    result = ReadMessageText(file, *lines, cols);
    SetLine(*lines, 1, TrimRight(GetLine(*lines, 1).Sub(0, static_cast<std::size_t>(cols))));
    std::string bytes = NodeMessageBytes(*lines);
    DisposeLineList(lines);
    return bytes;
}

void ImportFile(EditWindow& window) {
    Text previous = window.FileName;
    window.FileName = AskFileName(window);
    if (window.FileName.empty()) {
        window.FileName = previous;
        return;
    }
    LoadFile(window, OnFailure::Report);
}

std::vector<KeyHelpLine> FileNamePromptKeys() {
    std::vector<KeyHelpLine> lines = {{"Enter", "load the file"}, {"Esc", "back to the text"}};
    const std::vector<KeyHelpLine> field = FieldEditorHelp();
    lines.insert(lines.end(), field.begin(), field.end());
    lines.push_back({"F1", "this help"});
    return lines;
}

Text AskFileName(EditWindow& window) {
    const int x = WhereX(), y = WhereY();
    const int field_row = window.Rows + 1;  // the frame's bottom line
    SetWindow(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom);
    TextAttr = StatusAttr;
    GotoXY(1, field_row);
    ClearToEol();
    WriteText(Prompt);

    // The name's field ends a column short of the line.
    const int name_width = window.Cols - PromptWidth - 1;
    Text name;
    bool insert_mode = false;
    std::uint8_t cursor = NameColumn;
    KeyCode key = 0;
    // F1 shows the prompt's keys, and the name is edited on where it was.
    do {
        if (key == Keys::F1) ShowKeyWindow(" File Name Keys ", KeyLinesOf(FileNamePromptKeys()));
        key = EditField(name, StatusAttr, insert_mode, cursor, NameColumn, static_cast<std::uint8_t>(field_row),
                        static_cast<std::uint8_t>(name_width), true, NoIdle);
    } while (key == Keys::F1);
    // Typed in CP437; on the disk, names are in the locale's charset, the
    // terminal's own (é is 82h in the field, C3 A9 in a UTF-8 name).
    Text answer = key == Keys::Enter ? Text(Cp437ToTerminal(UpperCase(name).view())) : Text();

    SetInsideWindow(window);
    TextAttr = WindowAttr;
    GotoXY(x, y);
    DrawActiveFrame(window);
    return answer;
}

void LoadFile(EditWindow& window, OnFailure on_config_failure) {
    // Without a node message path the next F10 reads CONFIG.RA again.
    const Text node_message_path = ReadConfig(window.Editor->NodeNumberText, on_config_failure).Path;
    TextInFile file;
    const std::string name = FindFileAnyCase(window.FileName.str());
    const int code = OpenTextIn(file, name);
    window.FileName = node_message_path;

    if (code != DosError::None) {
        // A FIFO, a directory or a device is there, but is no file to load.
        const bool irregular = ProblemOfDosCode(code, name) == FileProblem::NotRegular;
        Notice(window, irregular ? "Not a regular file - press a key" : "File not found - press a key");
        window.Editor->SentMarker = Text();
        return;
    }

    // Between blocks of the file: a Ctrl-Break pressed meanwhile ends the
    // run there, as at every console call; a key typed stays queued.
    file.KeepReading = [] {
        KeyPressed();
        return true;
    };
    window.TopLine = window.CurLine = 1;
    window.ScreenRow = window.StartCol = 1;
    window.CursorCol = window.StartCol;
    const ImportResult result = ReadMessageText(file, *window.Lines, window.Cols);
    CloseTextIn(file);
    RedrawText(window);

    if (!result.Whole)
        Notice(window, Text("Only the first ") + Text(std::to_string(window.Lines->Capacity)) +
                           " lines loaded - press a key");
    else if (result.Error != DosError::None)
        Notice(window, Text("Read error: the rest of the file not loaded - press a key"));
    else if (result.Cut)
        Notice(window, Text("Lines too long: only the start loaded - press a key"));
}

}  // namespace quill
