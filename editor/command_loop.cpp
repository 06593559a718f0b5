#include "editor/command_loop.h"

#include "console/console.h"
#include "editor/import.h"
#include "editor/node_message.h"
#include "editor/wrap.h"
#include "input/field_editor.h"
#include "runtime/halt.h"
#include "screen/display.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

const char* const NotOpenedMessage = "Can't Process in an EditWindow until you OpenWindow!!";

// Where the idle routine draws; set each time Process starts.
std::uint8_t StatusCol = 0;
std::uint8_t StatusRow = 0;

void Bell() { WriteChar(7); }

// Line CurLine + 1 is within the list.
bool RoomBelow(const EditWindow& window) { return window.CurLine < window.Lines->Capacity; }

void ReformatCurrent(EditWindow& window) { ReformatParagraph(window, window.CurLine); }

void LeftAtStart(EditWindow& window) {
    window.CursorCol = window.CurLine > 1 ? window.Cols : 1;
    LineUp(window);
}

// A character that did not fit, or Ctrl-Backspace: the wrap, unless it
// needs a line past the list's end. Then the key is refused: a character
// that pushed the line past its end is taken out again; one typed into the
// last column fits and stays, the cursor just past it.
void WrapKey(EditWindow& window) {
    if (WordWrap(window)) return;
    Bell();
    if (window.LastKey == Keys::CtrlBackspace) return;
    Text line = GetLine(*window.Lines, window.CurLine);
    if (line.size() > window.Cols) {
        line.Erase(window.CursorCol - 2, 1);  // insert mode: the character just typed
        --window.CursorCol;
        SetLine(*window.Lines, window.CurLine, line);
        GotoXY(1, window.ScreenRow);
        ClearToEol();
        WriteGlyphs(line);
    } else {
        window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
    }
}

using CommandRoutine = void (*)(EditWindow&);

struct Command {
    KeyCode Key;
    CommandRoutine Run;
};

const Command Commands[] = {
    {Keys::Backspace, BackspaceAtStart}, {Keys::Enter, EnterKey},     {Keys::CtrlU, PasteCutLine},
    {Keys::CtrlY, CutCurrentLine},       {Keys::AltR, RedrawText},    {Keys::AltG, ReformatAll},
    {Keys::AltJ, ReformatCurrent},       {Keys::AltC, ClearText},     {Keys::AltB, ReformatCurrent},
    {Keys::F9, ImportFile},              {Keys::F10, SendMessage},    {Keys::Up, LineUp},
    {Keys::PgUp, PageUp},                {Keys::Left, LeftAtStart},   {Keys::Right, LineDown},
    {Keys::Down, LineDown},              {Keys::PgDn, PageDown},      {Keys::CtrlHome, GoTop},
};

// The command for a key the field editor gave back; none ends the loop. A
// blank that pushed a character past the line's end must wrap as well, or
// the next pass would cut that character off.
CommandRoutine CommandFor(KeyCode key, const Text& line, std::uint8_t cols) {
    if (key >= 0x21 && key <= 0x7F) return WrapKey;
    if (key == ' ' && line.size() > cols) return WrapKey;
    for (const Command& command : Commands)
        if (command.Key == key) return command.Run;
    return nullptr;
}

// One pass of the edit loop; false when the key ends the loop.
bool EditPass(EditWindow& window) {
    Text text = GetLine(*window.Lines, window.CurLine);
    // Just past the field is the furthest the cursor may stand; a blank
    // dropped there leaves it one further, where typing would be lost.
    if (window.CursorCol > window.Cols + 1) window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
    KeyCode key = EditField(text, FieldAttr, window.InsertMode, window.CursorCol, window.StartCol, window.ScreenRow,
                            window.Cols, false, window.Idle);
    window.LastKey = key;
    SetLine(*window.Lines, window.CurLine, text);
    GotoXY(1, window.ScreenRow);
    // A line one past the field, written whole, would wrap into the next
    // row and scroll the window at its bottom; the wrap redraws it anyway.
    WriteGlyphs(text.Sub(0, window.Cols));
    CommandRoutine run = CommandFor(key, text, window.Cols);
    if (run == nullptr) return false;
    run(window);
    return true;
}

}  // namespace

void Process(EditWindow& window) {
    if (!window.Opened) {
        WriteLine(NotOpenedMessage);
        Halt(0, {NotOpenedMessage});
    }
    window.Idle = ShowStatusLine;
    if (window.LoadPending) {
        window.LoadPending = false;
        LoadFile(window);
    }
    StatusCol = static_cast<std::uint8_t>(window.Left + 2);
    StatusRow = window.Bottom;
    DrawActiveFrame(window);
    window.CutLine = Text();
    SetWindow(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom - 1);
    RedrawText(window);
    while (EditPass(window)) {
    }
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, WindowAttr);
}

void ShowStatusLine() {
    Text status;
    if (!SentMarker.empty()) status = Text(" Message Sent to Node ") + NodeNumberText + "!";
    PutText(status, StatusRow, StatusCol, YellowOnBlue);
}

void RedrawText(EditWindow& window) {
    HideCursor();
    for (int row = 1; row <= window.Rows; ++row) {
        GotoXY(1, row);
        ClearToEol();
        WriteGlyphs(GetLine(*window.Lines, window.TopLine + row - 1).Sub(0, window.Cols));
    }
}

void LineUp(EditWindow& window) {
    if (window.CurLine <= 1) return;
    --window.CurLine;
    if (window.ScreenRow > 1) {
        --window.ScreenRow;
        return;
    }
    window.TopLine = static_cast<std::int16_t>(window.TopLine > 1 ? window.TopLine - 1 : 1);
    RedrawText(window);
}

void LineDown(EditWindow& window) {
    if (window.LastKey == Keys::Down && window.CurLine >= window.Lines->Count + 1) return;
    if (!RoomBelow(window)) {
        Bell();
        // Right stays just past the field; the last column itself would
        // send the field editor to the end of the text.
        if (window.CursorCol > window.Cols) window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
        return;
    }
    ++window.CurLine;
    ++window.ScreenRow;
    if (window.ScreenRow > window.Rows) {
        ++window.TopLine;
        window.ScreenRow = window.Rows;
        RedrawText(window);
    }
    if (window.LastKey == Keys::Enter || window.LastKey == Keys::Right) window.CursorCol = 1;
}

void PageUp(EditWindow& window) {
    int offset = window.CurLine - window.TopLine;
    int top = window.TopLine - window.Rows;
    window.TopLine = static_cast<std::int16_t>(top < 1 ? 1 : top);
    window.CurLine = static_cast<std::int16_t>(window.TopLine + offset);
    RedrawText(window);
}

void PageDown(EditWindow& window) {
    int offset = window.CurLine - window.TopLine;
    int top = window.TopLine + window.Rows;
    if (top > window.Lines->Count - window.Rows) top = window.Lines->Count - window.Rows;
    if (top < 1) top = 1;
    window.TopLine = static_cast<std::int16_t>(top);
    window.CurLine = static_cast<std::int16_t>(top + offset);
    RedrawText(window);
}

void GoTop(EditWindow& window) {
    window.CurLine = window.TopLine = 1;
    window.ScreenRow = 1;
    RedrawText(window);
}

void CutCurrentLine(EditWindow& window) {
    window.CutLine = GetLine(*window.Lines, window.CurLine);
    DeleteLine(*window.Lines, window.CurLine);
    RedrawText(window);
}

void PasteCutLine(EditWindow& window) {
    if (!RoomForLine(window)) return;
    InsertLine(*window.Lines, window.CurLine, window.CutLine);
    RedrawText(window);
}

void EnterKey(EditWindow& window) {
    if (!RoomBelow(window)) {
        Bell();
        return;
    }
    if (window.InsertMode && !RoomForLine(window)) return;
    if (window.InsertMode) SplitLine(window);
    LineDown(window);
    if (window.InsertMode) RedrawText(window);
}

void BackspaceAtStart(EditWindow& window) {
    if (window.CurLine == 1) {
        window.CursorCol = window.StartCol;
        return;
    }
    Text previous = GetLine(*window.Lines, window.CurLine - 1);
    if (!previous.empty()) previous.Erase(previous.size() - 1);
    SetLine(*window.Lines, window.CurLine - 1, previous);
    LineUp(window);
    if (window.CursorCol < 1) window.CursorCol = window.Cols;
}

void ClearText(EditWindow& window) {
    ClearLines(*window.Lines);
    window.TopLine = window.CurLine = 1;
    window.ScreenRow = window.CursorCol = 1;
    ClearScreen();
}

void DrawActiveFrame(const EditWindow& window) {
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, FieldAttr);
    PutText(window.Title, window.Top, window.Left + 2, FieldAttr);
}

void ShowFrameNotice(const EditWindow& window, const Text& notice) {
    PutText(Overlay(notice, FillText(window.Cols, ' '), 1), window.Bottom, window.Left + 1, YellowOnBlue);
}

bool RoomForLine(const EditWindow& window) {
    if (window.Lines->Count < window.Lines->Capacity) return true;
    Bell();
    return false;
}

}  // namespace quill
