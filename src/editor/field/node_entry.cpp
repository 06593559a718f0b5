#include "editor/field/node_entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/key_actions.h"
#include "console/console.h"
#include "draw/display.h"
#include "draw/key_reading.h"
#include "draw/key_window.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr std::uint8_t Shade = 0xB0;
// The same scan lines on every display.
constexpr CursorShape OverwriteShape{0, 7};
constexpr CursorShape InsertShape{6, 7};

struct Entry {
    Text Number;
    int Width;
    int Pos;     // 1 to length + 1
    int Column;  // window column of the field's first cell
    int Row;
    bool& Insert;
    bool Done = false;
    std::uint8_t Key = 0;  // the character being acted on

    int Length() const { return static_cast<int>(Number.size()); }
    void PlaceCursor() const { GotoXY(Column + Pos - 1, Row); }
    // After a delete: the rest moves left and a shade fills the freed cell.
    void RedrawFromCursor() const {
        PlaceCursor();
        WriteGlyphs(Number.Sub(static_cast<std::size_t>(Pos - 1)));
        WriteChar(Shade);
        PlaceCursor();
    }
};

void TypeDigit(Entry& e, std::uint8_t digit) {
    // No node has a number starting with 0.
    if (digit == '0' && e.Pos == 1) return;
    if (e.Insert) {
        if (e.Length() >= e.Width) return;
        e.Number.Insert(static_cast<std::size_t>(e.Pos - 1), digit);
        e.PlaceCursor();
        WriteGlyphs(e.Number.Sub(static_cast<std::size_t>(e.Pos - 1)));
    } else {
        if (e.Pos > e.Width) return;
        WriteChar(digit);
        if (e.Pos > e.Length())
            e.Number += digit;
        else
            e.Number.Set(static_cast<std::size_t>(e.Pos - 1), digit);
    }
    ++e.Pos;
    e.PlaceCursor();
}

void DeleteLeft(Entry& e) {
    if (e.Pos <= 1) return;
    --e.Pos;
    e.Number.Erase(static_cast<std::size_t>(e.Pos - 1), 1);
    e.RedrawFromCursor();
}

void DeleteAtCursor(Entry& e) {
    if (e.Pos > e.Length()) return;
    e.Number.Erase(static_cast<std::size_t>(e.Pos - 1), 1);
    e.RedrawFromCursor();
}

void MoveTo(Entry& e, int pos) {
    e.Pos = pos;
    e.PlaceCursor();
}

void Left(Entry& e) {
    if (e.Pos > 1) MoveTo(e, e.Pos - 1);
}
void Right(Entry& e) {
    if (e.Pos <= e.Length()) MoveTo(e, e.Pos + 1);
}
void Home(Entry& e) {
    if (e.Pos > 1) MoveTo(e, 1);
}
void End(Entry& e) {
    if (e.Pos <= e.Length()) MoveTo(e, e.Length() + 1);
}

void ToggleMode(Entry& e) {
    SetCursorShape(e.Insert ? OverwriteShape : InsertShape);
    e.Insert = !e.Insert;
}

// Deleting the first digit can leave a 0 in front.
Text WithoutLeadingZeros(const Text& number) {
    std::size_t first = 0;
    while (first < number.size() && number[first] == '0') ++first;
    return number.Sub(first);
}

void Finish(Entry& e) { e.Done = true; }

// No node is numbered 0 or nothing: the message would go to NODE.RA or
// NODE0.RA, which no caller reads. The bell, and the prompt stays.
void Accept(Entry& e) {
    if (WithoutLeadingZeros(e.Number).empty())
        WriteChar(Control::Bell);
    else
        Finish(e);
}

// The digits a paste begins with, after any blanks, typed in as far as
// they fit.
void PasteDigits(Entry& e) {
    const std::string& pasted = TakenPaste();
    std::size_t at = pasted.find_first_not_of(' ');
    for (; at < pasted.size() && pasted[at] >= '0' && pasted[at] <= '9'; ++at)
        TypeDigit(e, static_cast<std::uint8_t>(pasted[at]));
}

void TypeKey(Entry& e) { TypeDigit(e, e.Key); }
void ShowKeys(Entry& e);

using Action = void (*)(Entry&);
// Keys with a character, then keys that arrive as 0 and a scan code, with
// the prompt's help. Anything else is ignored.
constexpr KeyAction<Action> CharKeys[] = {
    {'0', TypeKey, "0 to 9", "the node's number, not 0 first"},
    {'1', TypeKey}, {'2', TypeKey}, {'3', TypeKey}, {'4', TypeKey}, {'5', TypeKey},
    {'6', TypeKey}, {'7', TypeKey}, {'8', TypeKey}, {'9', TypeKey},
    {Keys::Enter, Accept, "Enter", "take the number"},
    {Keys::Esc, Finish, "Esc", "take it even if empty"},
    {Keys::Backspace, DeleteLeft, "Backspace", "delete to the left"},
    {'?', ShowKeys, "F1, ?", "this help"},
};
constexpr KeyAction<Action> ScanKeys[] = {
    {Scan::Del, DeleteAtCursor, "Del", "delete at the cursor"},
    {Scan::Left, Left, "Left, Right", "by a digit"},
    {Scan::Right, Right},
    {Scan::Home, Home, "Home, End", "the first digit, after the last"},
    {Scan::End, End},
    {Scan::Ins, ToggleMode, "Ins", "insert or overwrite"},
    {Scan::F1, ShowKeys},
    {Scan::Paste, PasteDigits},
};

// The window puts back the screen, the cursor's place and its shape.
void ShowKeys(Entry&) { ShowKeyWindow(" Node Prompt Keys ", KeyLinesOf(NodePromptKeys())); }

}  // namespace

std::vector<KeyHelpLine> NodePromptKeys() {
    std::vector<KeyHelpLine> lines = KeyHelpOf(CharKeys);
    const std::vector<KeyHelpLine> scan = KeyHelpOf(ScanKeys);
    // F1's line, the last of the characters', last.
    lines.insert(lines.end() - 1, scan.begin(), scan.end());
    return lines;
}

Text ReadNodeNumber(const Text& initial, int width, bool& insert_mode) {
    width = std::clamp(width, 0, static_cast<int>(Text::MaxLength));
    Entry e{initial.Sub(0, static_cast<std::size_t>(width)), width, 1, WhereX(), WhereY(), insert_mode};
    WriteGlyphs(e.Number);
    WriteText(FillText(width - e.Length(), Shade));
    MoveTo(e, e.Length() + 1);

    while (!e.Done) {
        e.Key = ReadKey();
        if (Action act = e.Key == 0 ? ActionFor(ScanKeys, ReadKey()) : ActionFor(CharKeys, e.Key)) act(e);
    }

    if (!e.Insert) SetCursorShape(InsertShape);
    return WithoutLeadingZeros(e.Number);
}

}  // namespace quill
