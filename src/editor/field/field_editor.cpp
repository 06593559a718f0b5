#include "editor/field/field_editor.h"

#include <string>
#include <string_view>

#include "common/key_actions.h"
#include "console/console.h"
#include "draw/display.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr std::uint8_t Blank = ' ';

// One call's editing state. Positions count from 1, the field's first
// character being position 1.
struct Field {
    Text Chars;
    int Cursor;  // window column
    int Start;
    int Width;
    bool StopAtEdges;
    bool& Insert;
    bool Done = false;

    int Pos() const { return Cursor - Start + 1; }
    int LastColumn() const { return Start + Width - 1; }
    int Length() const { return static_cast<int>(Chars.size()); }
    // Past either end reads as a blank, so every scan ends there.
    bool BlankAt(int pos) const { return pos < 1 || pos > Length() || Chars[static_cast<std::size_t>(pos - 1)] == Blank; }
};

void CursorRight(Field& f) {
    ++f.Cursor;
    if (f.Cursor <= f.LastColumn()) return;
    if (f.StopAtEdges)
        f.Cursor = f.LastColumn();
    else
        f.Done = true;
}

void CursorLeft(Field& f) {
    --f.Cursor;
    if (f.Cursor >= f.Start) return;
    if (f.StopAtEdges)
        f.Cursor = f.Start;
    else
        f.Done = true;
}

void CursorHome(Field& f) { f.Cursor = f.Start; }

// Just after the last non-blank: S + W on a full field, S on a blank one.
void CursorEnd(Field& f) {
    int pos = f.Length();
    while (pos > 0 && f.BlankAt(pos)) --pos;
    f.Cursor = f.Start + pos;
}

void EraseAt(Field& f, int pos) {
    if (pos >= 1 && pos <= f.Length()) f.Chars.Erase(static_cast<std::size_t>(pos - 1), 1);
}

void DeleteAtCursor(Field& f) {
    EraseAt(f, f.Pos());
    f.Chars += Blank;
}

void DeleteLeft(Field& f) {
    if (f.StopAtEdges && f.Cursor == f.Start) return;
    EraseAt(f, f.Pos() - 1);
    f.Chars += Blank;
    CursorLeft(f);
}

// The rest of the word and the blank after it; from a blank, that blank
// and then the word that follows with its blank.
void DeleteWord(Field& f) {
    do {
        DeleteAtCursor(f);
    } while (!f.BlankAt(f.Pos()));
    DeleteAtCursor(f);
}

void ClearToEnd(Field& f) {
    const int pos = f.Pos();
    if (pos >= 1 && pos <= f.Width)
        f.Chars.Erase(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(f.Width - pos + 1));
    f.Chars = PadRight(f.Chars, f.Width);
}

void ToggleInsert(Field& f) { f.Insert = !f.Insert; }

void WordLeft(Field& f) {
    int pos = f.Pos();
    while (pos > 0 && !f.BlankAt(pos)) --pos;
    while (pos > 0 && f.BlankAt(pos)) --pos;
    while (pos > 0 && !f.BlankAt(pos)) --pos;
    if (pos <= 0) {
        f.Cursor = f.Start;
        return;
    }
    // pos is the blank before the word; its start is one further on,
    // except when that blank is the field's first character.
    f.Cursor = f.Start + pos - 1;
    if (f.Cursor > f.Start) ++f.Cursor;
}

void WordRight(Field& f) {
    int pos = f.Pos();
    while (!f.BlankAt(pos)) ++pos;
    if (pos >= f.Width) return;
    do {
        ++pos;
    } while (pos < f.Width && f.BlankAt(pos));
    if (pos < f.Width)
        f.Cursor = f.Start + pos - 1;
    else
        CursorEnd(f);
}

void Overwrite(Field& f, std::uint8_t ch) {
    const int pos = f.Pos();
    if (pos >= 1 && pos <= f.Length()) f.Chars.Set(static_cast<std::size_t>(pos - 1), ch);
    CursorRight(f);
}

// Past the field's end, where only a field that lets the cursor leave it
// has it: in either mode the character goes in at the cursor, blanks
// filling the gap (a blank typed just past the field leaves the cursor one
// further on), and editing ends so that the caller carries it into the next
// line. Nothing typed there is dropped.
void TypePastField(Field& f, std::uint8_t ch) {
    const auto at = static_cast<std::size_t>(f.Pos() - 1);
    if (f.Chars.size() < at) f.Chars.Resize(at);
    if (f.Insert || at >= f.Chars.size())
        f.Chars.Insert(at, ch);
    else
        f.Chars.Set(at, ch);
    CursorRight(f);
}

// A character pushed past the field stays at position W + 1 and ends
// editing, so the caller can carry it into the next line.
void InsertChar(Field& f, std::uint8_t ch) {
    const int pos = f.Pos();
    if (pos >= 1) f.Chars.Insert(static_cast<std::size_t>(pos - 1), ch);
    if (f.Length() > f.Width) {
        if (f.BlankAt(f.Width + 1))
            f.Chars.Erase(static_cast<std::size_t>(f.Width), 1);
        else
            f.Done = true;
    }
    if (f.Length() > f.Width) f.Done = true;
    CursorRight(f);
}

// A field that holds the whole entry (a prompt's) takes of a paste what
// fits, up to its first line end, typed in as in the mode; one that is a
// line of a longer text hands the paste to its caller, as a key.
void PasteIntoField(Field& f) {
    if (!f.StopAtEdges) {
        f.Done = true;
        return;
    }
    const std::string& pasted = TakenPaste();
    for (char ch : std::string_view(pasted).substr(0, pasted.find('\r'))) {
        if (f.Insert && static_cast<int>(TrimRight(f.Chars).size()) >= f.Width) break;
        const int before = f.Cursor;
        if (f.Insert)
            InsertChar(f, static_cast<std::uint8_t>(ch));
        else
            Overwrite(f, static_cast<std::uint8_t>(ch));
        // The cursor held at the field's end: the next would type over it.
        if (f.Cursor == before) break;
    }
}

// The mouse points into a line of a longer text, whose caller places the
// cursor; a prompt's field has nothing to do with it.
void MouseInField(Field& f) {
    if (!f.StopAtEdges) f.Done = true;
}

// Every key not here and not printable ends editing and goes to the caller.
// With the words a prompt's help shows for them.
constexpr KeyAction<void (*)(Field&)> KeyTable[] = {
    {Keys::Left, CursorLeft, "Left, Right", "by a character"},
    {Keys::Right, CursorRight},
    {Keys::CtrlLeft, WordLeft, "Ctrl-Left, Ctrl-Right", "by a word"},
    {Keys::CtrlRight, WordRight},
    {Keys::Home, CursorHome, "Home, End", "start, end"},
    {Keys::End, CursorEnd},
    {Keys::Ins, ToggleInsert, "Ins", "insert or overwrite"},
    {Keys::Backspace, DeleteLeft, "Backspace", "delete to the left"},
    {Keys::Del, DeleteAtCursor, "Del", "delete at the cursor"},
    {Keys::CtrlT, DeleteWord, "Ctrl-T, Ctrl-W", "delete a word"},
    {Keys::CtrlW, DeleteWord},
    {Keys::CtrlE, ClearToEnd, "Ctrl-E", "clear to the end"},
    {Keys::Paste, PasteIntoField},
    {Keys::Mouse, MouseInField},
};

void Dispatch(Field& f, KeyCode key) {
    if (IsTypedCharacter(key)) {
        const auto ch = static_cast<std::uint8_t>(key);
        if (f.Pos() > f.Width && !f.StopAtEdges)
            TypePastField(f, ch);
        else if (f.Insert)
            InsertChar(f, ch);
        else
            Overwrite(f, ch);
    } else if (auto act = ActionFor(KeyTable, key)) {
        act(f);
    } else {
        f.Done = true;
    }
}

void Redraw(const Field& f, int row, Attr attr) {
    SetHiddenCursor();
    GotoXY(f.Start, row);
    TextAttr = attr;
    // Imported lines may hold control bytes. Del past the end adds blanks
    // beyond the field; drawn, they would wrap and scroll the window.
    WriteGlyphs(f.Chars.Sub(0, static_cast<std::size_t>(f.Width)));
    TextAttr = FieldAttr;
    // Past a blank typed just past the field the cursor shows on the spare
    // column after it, the furthest one inside the window.
    GotoXY(f.Cursor < f.Start + f.Width ? f.Cursor : f.Start + f.Width, row);
    if (f.Insert)
        SetBlockCursor();
    else
        SetLineCursor();
}

}  // namespace

KeyCode EditField(Text& text, Attr attr, bool& insert_mode, std::uint8_t& cursor_column,
                  std::uint8_t start_column, std::uint8_t row, std::uint8_t width, bool stop_at_edges,
                  const IdleRoutine& idle) {
    const Attr entry_attr = TextAttr;
    // What the idle routine writes meanwhile comes out in the field's colours.
    TextAttr = FieldAttr;

    Field f{PadRight(text.Sub(0, width), width), cursor_column, start_column, width, stop_at_edges, insert_mode};
    if (f.Cursor == f.LastColumn()) CursorEnd(f);

    KeyCode key = 0;
    while (!f.Done) {
        Redraw(f, row, attr);
        // The idle routine may show where the cursor stands, and compare
        // the text.
        cursor_column = static_cast<std::uint8_t>(f.Cursor);
        text = TrimRight(f.Chars);
        key = ReadKeyIdle(idle);
        Dispatch(f, key);
    }

    text = TrimRight(f.Chars);
    cursor_column = static_cast<std::uint8_t>(f.Cursor);
    TextAttr = entry_attr;
    return key;
}

std::vector<KeyHelpLine> FieldEditorHelp() { return KeyHelpOf(KeyTable); }

std::vector<KeyCode> FieldEditorKeys() {
    std::vector<KeyCode> keys;
    for (const auto& entry : KeyTable) keys.push_back(entry.Key);
    return keys;
}

}  // namespace quill
