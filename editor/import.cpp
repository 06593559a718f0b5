#include "editor/import.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "editor/node_message.h"
#include "editor/window_view.h"
#include "editor/wrap.h"
#include "input/field_editor.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

constexpr std::string_view Prompt = "Filename: ";
constexpr int PromptWidth = static_cast<int>(Prompt.size());
constexpr std::uint8_t NameColumn = PromptWidth + 1;

// Tells the sysop something on the frame line and waits for a key.
void Notice(const EditWindow& window, const Text& notice) {
    ShowFrameNotice(window, notice);
    WaitAnyKey();
    // Read: it would otherwise stay under the next status line.
    DrawActiveFrame(window);
}

// Stores the file's lines from line 1 on. False when the list was full
// before the file ended.
bool ReadLines(EditWindow& window, TextInFile& file) {
    const int capacity = window.Lines->Capacity;
    int n = 0;
    Text line;
    while (ReadTextLine(file, line)) {
        if (++n > capacity) return false;
        while (line.size() > window.Cols) {
            SplitLongLine(window, line, n);
            if (++n > capacity) return false;
        }
        SetLine(*window.Lines, n, line);
    }
    return true;
}

}  // namespace

void ImportFile(EditWindow& window) {
    Text previous = window.FileName;
    window.FileName = AskFileName(window);
    if (window.FileName.empty()) {
        window.FileName = previous;
        return;
    }
    LoadFile(window, ConfigFailure::Report);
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
    KeyCode key = EditField(name, StatusAttr, insert_mode, cursor, NameColumn,
                            static_cast<std::uint8_t>(field_row), static_cast<std::uint8_t>(name_width),
                            true, NoIdle);
    Text answer = key == Keys::Enter ? UpperCase(name) : Text();

    SetInsideWindow(window);
    TextAttr = WindowAttr;
    GotoXY(x, y);
    DrawActiveFrame(window);
    return answer;
}

void LoadFile(EditWindow& window, ConfigFailure on_config_failure) {
    // Without a node message path the next F10 reads CONFIG.RA again.
    const Text node_message_path = ReadConfig(window.Editor->NodeNumberText, on_config_failure).Path;
    TextInFile file;
    const bool opened = OpenTextIn(file, FindFileAnyCase(window.FileName.str())) == DosError::None;
    window.FileName = node_message_path;

    if (!opened) {
        Notice(window, "File not found - press a key");
        window.Editor->SentMarker = Text();
        return;
    }

    ClearLines(*window.Lines);
    window.TopLine = window.CurLine = 1;
    window.ScreenRow = window.StartCol = 1;
    window.CursorCol = window.StartCol;
    const bool whole = ReadLines(window, file);
    const int error = file.Error;
    CloseTextIn(file);
    RedrawText(window);

    if (!whole)
        Notice(window, Text("Only the first ") + Text(std::to_string(window.Lines->Capacity)) +
                           " lines loaded - press a key");
    else if (error != DosError::None)
        Notice(window, Text("Read error: the rest of the file not loaded - press a key"));
}

}  // namespace quill
