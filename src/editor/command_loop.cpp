#include "editor/command_loop.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/key_actions.h"
#include "console/console.h"
#include "editor/import.h"
#include "editor/key_help.h"
#include "editor/paste.h"
#include "editor/send_message.h"
#include "editor/window_view.h"
#include "editor/wrap.h"
#include "editor/field/field_editor.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

const char* const NotOpenedMessage = "Can't Process in an EditWindow until you OpenWindow!!";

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

// A key that needs a line past the full list is refused: once with the
// bell and the notice, and the rest of the paste it came in goes with it,
// so that no pasted line is glued onto the last one kept.
void RefuseAtListEnd(EditWindow& window) {
    TellMessageFull(window);
    DropRestOfBurst();
}

void EnterKey(EditWindow& window) {
    if (!RoomBelow(window) || (window.InsertMode && ListFull(window))) {
        RefuseAtListEnd(window);
        return;
    }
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

void Redraw(EditWindow& window) { RedrawText(window); }

void ReformatCurrent(EditWindow& window) { ReformatParagraph(window, window.CurLine); }

void LeftAtStart(EditWindow& window) {
    window.CursorCol = window.CurLine > 1 ? window.Cols : 1;
    LineUp(window);
}

// A character that did not fit, or Ctrl-Backspace: the wrap, unless it
// needs a line past the list's end. Then the key is refused: a character
// that pushed the line past its end, or was typed past it, is taken out
// again; one typed into the last column fits and stays, the cursor just
// past it.
void WrapKey(EditWindow& window) {
    if (WordWrap(window)) return;
    if (window.LastKey != Keys::CtrlBackspace) {
        Text line = GetLine(*window.Lines, window.CurLine);
        if (line.size() > window.Cols) {
            line.Erase(window.CursorCol - 2, 1);  // the character just typed, left of the cursor
            line = TrimRight(line);
            --window.CursorCol;
            SetLine(*window.Lines, window.CurLine, line);
            GotoXY(1, window.ScreenRow);
            ClearToEol();
            WriteGlyphs(line.Sub(0, window.Cols));
        } else {
            window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
        }
    }
    RefuseAtListEnd(window);
}

// A blank typed at the line's end: the cursor waits past it, and the next
// character starts a word on the next line. The loop goes on, so a line cut
// with Ctrl-Y is still there to paste.
void BlankAtEnd(EditWindow&) {}

constexpr const char* DiscardQuestion = " Discard this message?  Esc/Y: discard  N: keep ";
// The answers that let the text go; any other key keeps it.
constexpr KeyCode DiscardAnswers[] = {Keys::Esc, 'Y'};

bool NothingToLose(const EditWindow& window) {
    const LineList& lines = *window.Lines;
    bool blank = true;
    for (int slot = 1; slot <= lines.Capacity && blank; ++slot)
        blank = TrimRight(GetLine(lines, slot)).empty();
    return blank || NodeMessageBytes(lines) == window.SentBytes;
}

// Esc: a text that is empty, or as it was last sent, goes at once; any
// other asks first, on the frame line. Esc again or Y lets it go (the key
// stays Esc, which ends the loop); any other key goes back to the text
// as it was, doing nothing else.
void LeaveOrAsk(EditWindow& window) {
    if (NothingToLose(window)) return;
    ShowFrameNotice(window, DiscardQuestion);
    const KeyCode answer = UpperCaseKey(ReadKeyIdle(NoIdle));
    if (std::find(std::begin(DiscardAnswers), std::end(DiscardAnswers), answer) != std::end(DiscardAnswers)) return;
    window.LastKey = 0;
    DrawActiveFrame(window);
}

// The lines a notch of the wheel moves the cursor, as most programs.
constexpr int WheelLines = 3;

// The text's last line, or the cursor's past it.
int LastTextLine(const EditWindow& window) {
    const int last = std::min<int>(window.Lines->Count, window.Lines->Capacity);
    return std::max({1, last, static_cast<int>(window.CurLine)});
}

// The mouse in the text: a press of the left button puts the cursor on the
// character clicked, or just after the end of its line, no further down
// than the text's last line; the wheel moves the cursor up or down as Up
// and Down do, down no further than that line either. Anything else does
// nothing.
void MouseInText(EditWindow& window) {
    const MouseEvent& mouse = TakenMouse();
    using Action = MouseEvent::Action;
    if (mouse.What == Action::WheelUp) {
        for (int i = 0; i < WheelLines; ++i) LineUp(window);
        return;
    }
    if (mouse.What == Action::WheelDown) {
        window.LastKey = Keys::Down;
        const int last = LastTextLine(window);
        for (int i = 0; i < WheelLines && window.CurLine < last; ++i) LineDown(window);
        return;
    }
    const int row = mouse.Row - window.Top, column = mouse.Column - window.Left;
    if (mouse.What != Action::Press || mouse.Button != 1 || row < 1 || row > window.Rows || column < 1 ||
        column > window.Cols)
        return;
    const int line = std::min(window.TopLine + row - 1, LastTextLine(window));
    const int length = static_cast<int>(GetLine(*window.Lines, line).size());
    window.CurLine = static_cast<std::int16_t>(line);
    window.ScreenRow = static_cast<std::uint8_t>(line - window.TopLine + 1);
    window.CursorCol = static_cast<std::uint8_t>(std::min(column, length + 1));
    KeepCursorOffLastColumn(window);
}

// F10, and the text as it went out once it went out whole.
void Send(EditWindow& window) {
    SendMessage(window);
    if (window.Editor->SentMarker.empty()) return;
    window.SentLines.clear();
    for (int slot = 1; slot <= std::min<int>(window.Lines->Count + 1, window.Lines->Capacity); ++slot)
        window.SentLines.push_back(GetLine(*window.Lines, slot));
}

using CommandRoutine = void (*)(EditWindow&);

constexpr KeyAction<CommandRoutine> Commands[] = {
    {Keys::Backspace, BackspaceAtStart}, {Keys::Enter, EnterKey},     {Keys::CtrlU, PasteCutLine},
    {Keys::CtrlY, CutCurrentLine},       {Keys::AltR, Redraw},        {Keys::AltG, ReformatAll},
    {Keys::AltJ, ReformatCurrent},       {Keys::AltC, ClearText},     {Keys::AltB, ReformatCurrent},
    {Keys::F9, ImportFile},              {Keys::F10, Send},           {Keys::Up, LineUp},
    {Keys::PgUp, PageUp},                {Keys::Left, LeftAtStart},   {Keys::Right, LineDown},
    {Keys::Down, LineDown},              {Keys::PgDn, PageDown},      {Keys::CtrlHome, GoTop},
    {Keys::F1, ShowKeyHelp},             {Keys::Paste, PasteTaken},   {Keys::Esc, LeaveOrAsk},
    {Keys::Mouse, MouseInText},
};

// The command for a key the field editor gave back; none ends the loop.
// It gives characters back only when one did not fit on the line, and
// Ctrl-Backspace always. A blank that pushed a character past the line's
// end must wrap as well, or the next pass would cut that character off.
CommandRoutine CommandFor(KeyCode key, const Text& line, std::uint8_t cols) {
    if (key == ' ') return line.size() > cols ? WrapKey : BlankAtEnd;
    if (IsTypedCharacter(key) || key == Keys::CtrlBackspace) return WrapKey;
    return ActionFor(Commands, key);
}

// One pass of the edit loop; false when the key ends the loop.
bool EditPass(EditWindow& window) {
    Text text = GetLine(*window.Lines, window.CurLine);
    // One past a blank typed just past the field is the furthest the cursor
    // may stand: blanks typed beyond it make one word break, not a gap.
    if (window.CursorCol > window.Cols + 2) window.CursorCol = static_cast<std::uint8_t>(window.Cols + 2);
    window.FieldText = &text;
    KeyCode key = EditField(text, FieldAttr, window.InsertMode, window.CursorCol, window.StartCol, window.ScreenRow,
                            window.Cols, false, window.Idle);
    window.FieldText = nullptr;
    window.LastKey = key;
    SetLine(*window.Lines, window.CurLine, text);
    GotoXY(1, window.ScreenRow);
    // A line one past the field, written whole, would wrap into the next
    // row and scroll the window at its bottom; the wrap redraws it anyway.
    WriteGlyphs(text.Sub(0, window.Cols));
    CommandRoutine run = CommandFor(key, text, window.Cols);
    if (run == nullptr) return false;
    run(window);
    // Esc's command leaves the key as it is when the text may go.
    return window.LastKey != Keys::Esc;
}

}  // namespace

void Process(EditWindow& window) {
    if (!window.Opened) {
        WriteLine(NotOpenedMessage);
        Halt(0, {NotOpenedMessage});
    }
    window.Idle = ShowStatusLine(window);
    if (window.LoadPending) {
        window.LoadPending = false;
        LoadFile(window);
    }
    DrawActiveFrame(window);
    window.CutLine = Text();
    SetInsideWindow(window);
    RedrawText(window);
    while (EditPass(window)) {
    }
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, WindowAttr);
}

std::vector<KeyCode> CommandKeys() {
    std::vector<KeyCode> keys;
    for (const auto& entry : Commands) keys.push_back(entry.Key);
    return keys;
}

}  // namespace quill
