// The one-line field editor: every key in both modes and both edge rules,
// the cells it draws, what its idle routine sees, and what it puts back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/field/field_editor.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using FieldEditing = ConsoleTest;

// The field of most cases: columns 5 to 14 of row 3, so S + W is 15.
constexpr std::uint8_t S = 5;
constexpr std::uint8_t Row = 3;
// A column stands for the character at column - S, so 5 is the first character and 14 the tenth.
// Column 15 lies just past the field, where a full text would go on.
constexpr std::uint8_t W = 10;

// Both enums are unscoped with bool beneath, so their values go straight into EditField's bool
// parameters while the table stays readable.
enum Mode : bool { Overwrite = false, Insert = true };
// With Leave, a move past either edge ends editing and hands the key back. With Stop, the cursor
// stays at the edge and editing goes on. Typing that pushes a character out of the field in insert
// mode ends editing under both.
enum Edges : bool { Leave = false, Stop = true };

// One call of EditField: the state it starts from, the keys it reads, and what must come back.
// Both cursors are screen columns, not positions in the text.
struct Case {
    const char* Name;
    const char* Start;
    int Cursor;
    Mode InsertMode;
    Edges EdgeRule;
    // The list has to end with the key that ends editing. A key too few runs the script dry, and a
    // key too many is left over for the next case.
    std::vector<KeyCode> Keys;
    KeyCode Returned;
    // The whole text on return, which may be longer than the field: a character pushed out or
    // typed just past the edge is kept for the caller, as in abcdefghijX with its 11 characters.
    const char* Text;
    // May lie outside the field: 4 after leaving to the left, 16 after a character typed at column
    // 15, and 17 when a blank was kept before that character.
    int CursorAfter;
};

constexpr KeyCode Enter = Keys::Enter;

// Queues the codes in the order given. A code from ExtendedBase up stands for an extended key and
// is turned back into its scan code; a lower one is queued as a plain key.
void Script(MemoryBackend& keys, const std::vector<KeyCode>& codes) {
    for (KeyCode code : codes) {
        if (code >= ExtendedBase)
            keys.Extended(static_cast<std::uint8_t>(code - ExtendedBase));
        else
            keys.Key(code);
    }
}

// For keys that leave the field still editing: the added last key ends it. Cases where a typed
// character itself ends editing list their keys directly, since an Enter after them would stay
// unread.
std::vector<KeyCode> Typed(const std::string& chars, KeyCode last = Enter) {
    std::vector<KeyCode> codes(chars.begin(), chars.end());
    codes.push_back(last);
    return codes;
}

// Expected columns follow from S. End on "ab  cd" goes to 5 + 6 = 11, after the last non-blank,
// and an entry at column 14 with "abc" moves to 5 + 3 = 8 in the same way. Trailing blanks are cut
// on return but the cursor is not pulled back: Ctrl-T on the last word of "ab cd" leaves "ab" with
// the cursor still at 8. Ctrl-Right over "ab   cd" skips all three blanks and lands on the c, at 5
// + 5 = 10.
const std::vector<Case> Cases = {
    // Entry and exit.
    {"a text longer than the field is cut", "abcdefghijKLM", 5, Insert, Leave, {Enter}, Enter, "abcdefghij", 5},
    {"trailing blanks never come back", "   ", 7, Insert, Leave, {Enter}, Enter, "", 7},
    {"the last column on entry moves as End", "abc", 14, Insert, Leave, {Enter}, Enter, "abc", 8},
    {"the last column on entry of a full field", "abcdefghij", 14, Insert, Leave, {Enter}, Enter, "abcdefghij", 15},

    // Moves past the edges.
    {"Right past the last column ends editing", "abc", 13, Insert, Leave, {Keys::Right, Keys::Right}, Keys::Right, "abc", 15},
    {"Left past the first column ends editing", "abc", 5, Insert, Leave, {Keys::Left}, Keys::Left, "abc", 4},
    {"Backspace at the first column ends editing", "abc", 5, Insert, Leave, {Keys::Backspace}, Keys::Backspace, "abc", 4},
    {"Right stops at the last column", "abc", 13, Insert, Stop, {Keys::Right, Keys::Right, Enter}, Enter, "abc", 14},
    {"Left stops at the first column", "abc", 6, Insert, Stop, {Keys::Left, Keys::Left, Enter}, Enter, "abc", 5},
    {"Backspace at the first column does nothing", "abc", 5, Insert, Stop, {Keys::Backspace, Enter}, Enter, "abc", 5},
    {"Home", "abc", 8, Insert, Leave, {Keys::Home, Enter}, Enter, "abc", 5},
    {"End goes after the last non-blank", "ab  cd", 5, Insert, Leave, {Keys::End, Enter}, Enter, "ab  cd", 11},
    {"End on an empty field", "", 9, Insert, Leave, {Keys::End, Enter}, Enter, "", 5},
    {"End on a full field", "abcdefghij", 6, Insert, Stop, {Keys::End, Enter}, Enter, "abcdefghij", 15},

    // Overwrite.
    {"overwrite replaces", "abc", 6, Overwrite, Leave, Typed("X"), Enter, "aXc", 7},
    {"overwrite past the text adds to the blanks", "ab", 9, Overwrite, Leave, Typed("X"), Enter, "ab  X", 10},
    {"overwrite on the last column leaves the field", "abcdefghij", 13, Overwrite, Leave, {'X', 'Y'}, 'Y', "abcdefghXY", 15},
    {"overwrite on the last column keeps replacing it", "abcdefghij", 13, Overwrite, Stop, Typed("XYZ"), Enter, "abcdefghXZ", 14},
    {"overwrite just past the field keeps the character", "abcdefghij", 15, Overwrite, Leave, {'X'}, 'X', "abcdefghijX", 16},
    {"overwrite just past the field, stopping", "abcdefghij", 15, Overwrite, Stop, Typed("X"), Enter, "abcdefghij", 14},
    {"overwrite just past a short text fills the gap", "ab", 15, Overwrite, Leave, {'X'}, 'X', "ab        X", 16},

    // Insert.
    {"insert pushes the rest right", "abc", 6, Insert, Leave, Typed("XY"), Enter, "aXYbc", 8},
    {"insert drops a blank pushed out", "abcdefghi", 5, Insert, Stop, Typed("X"), Enter, "Xabcdefghi", 6},
    {"insert pushing a character out ends editing", "abcdefghij", 5, Insert, Leave, {'X'}, 'X', "Xabcdefghij", 6},
    {"insert pushing a character out ends editing, stopping", "abcdefghij", 5, Insert, Stop, {'X'}, 'X', "Xabcdefghij", 6},
    {"insert on the last column", "abcdefghi", 14, Insert, Leave, {'X'}, 'X', "abcdefghiX", 15},
    {"insert just past a full field", "abcdefghij", 15, Insert, Stop, {'X'}, 'X', "abcdefghijX", 14},
    {"insert just past a full field, leaving", "abcdefghij", 15, Insert, Leave, {'X'}, 'X', "abcdefghijX", 16},

    // A blank just past the field ends the word: the cursor waits one
    // further, and what follows keeps the blank before it.
    {"a blank just past the field", "abcdefghij", 15, Insert, Leave, {' '}, ' ', "abcdefghij", 16},
    {"a blank just past the field, overwriting", "abcdefghij", 15, Overwrite, Leave, {' '}, ' ', "abcdefghij", 16},
    {"a character after a blank past the field", "abcdefghij", 16, Insert, Leave, {'X'}, 'X', "abcdefghij X", 17},
    {"a character after a blank past the field, overwriting", "abcdefghij", 16, Overwrite, Leave, {'X'}, 'X', "abcdefghij X", 17},
    {"Backspace takes the blank back", "abcdefghij", 16, Insert, Leave, {Keys::Backspace, Enter}, Enter, "abcdefghij", 15},

    // Deletes.
    {"Backspace deletes left", "abcd", 7, Insert, Leave, {Keys::Backspace, Enter}, Enter, "acd", 6},
    {"Backspace just past a full field", "abcdefghij", 15, Insert, Stop, {Keys::Backspace, Enter}, Enter, "abcdefghi", 14},
    {"Del deletes at the cursor", "abcd", 6, Insert, Leave, {Keys::Del, Enter}, Enter, "acd", 6},
    {"Del past the text", "abcdefghij", 15, Insert, Leave, {Keys::Del, Keys::Del, Enter}, Enter, "abcdefghij", 15},
    {"Ctrl-T inside a word takes the rest and one blank", "ab cd ef", 6, Insert, Leave, {Keys::CtrlT, Enter}, Enter, "acd ef", 6},
    {"Ctrl-W on a blank takes the next word too", "ab cd ef", 7, Insert, Leave, {Keys::CtrlW, Enter}, Enter, "abef", 7},
    {"Ctrl-T on a blank before a blank takes two blanks", "ab   cd", 7, Insert, Leave, {Keys::CtrlT, Enter}, Enter, "ab cd", 7},
    {"Ctrl-T on the last word", "ab cd", 8, Insert, Leave, {Keys::CtrlT, Enter}, Enter, "ab", 8},
    {"Ctrl-E clears to the end", "abcdef", 7, Insert, Leave, {Keys::CtrlE, Enter}, Enter, "ab", 7},
    {"Ctrl-E just past the field", "abcdefghij", 15, Insert, Stop, {Keys::CtrlE, Enter}, Enter, "abcdefghij", 15},

    // Word moves.
    {"Ctrl-Left inside a word goes to the previous word", "ab cd ef", 12, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, "ab cd ef", 8},
    {"Ctrl-Left at a word's start goes to the previous word", "ab cd ef", 11, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, "ab cd ef", 8},
    {"Ctrl-Left on a blank after a word", "ab cd ef", 10, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, "ab cd ef", 8},
    {"Ctrl-Left to the first word", "ab cd", 9, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, "ab cd", 5},
    {"Ctrl-Left onto a leading blank", " ab cd", 9, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, " ab cd", 5},
    {"Ctrl-Left from just past a full field", "abc defghi", 15, Insert, Leave, {Keys::CtrlLeft, Enter}, Enter, "abc defghi", 9},
    {"Ctrl-Right to the next word", "ab cd ef", 5, Insert, Leave, {Keys::CtrlRight, Enter}, Enter, "ab cd ef", 8},
    {"Ctrl-Right over several blanks", "ab   cd", 5, Insert, Leave, {Keys::CtrlRight, Enter}, Enter, "ab   cd", 10},
    {"Ctrl-Right from the last word goes to the end", "ab cd", 8, Insert, Leave, {Keys::CtrlRight, Enter}, Enter, "ab cd", 10},
    {"Ctrl-Right in a word that fills the field stays", "abcdefghij", 6, Insert, Leave, {Keys::CtrlRight, Enter}, Enter, "abcdefghij", 6},
    {"Ctrl-Right onto a word at the last column goes to the end", "abcdefgh j", 5, Insert, Leave, {Keys::CtrlRight, Enter}, Enter, "abcdefgh j", 15},
};

TEST_F(FieldEditing, KeysActOnTheTextAndTheCursor) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        Script(Keys, c.Keys);
        Text text = c.Start;
        bool insert = c.InsertMode;
        std::uint8_t cursor = static_cast<std::uint8_t>(c.Cursor);
        // Stays 0 if the script runs out before EditField returns, so the check of the returned
        // key fails as well.
        KeyCode returned = 0;
        try {
            returned = EditField(text, 0x1F, insert, cursor, S, Row, W, c.EdgeRule, NoIdle);
        } catch (const ScriptEnded&) {
            // Catching the exception keeps one hanging case from ending the whole loop; the
            // failure is recorded under the case's name and the next case still runs.
            ADD_FAILURE() << "still editing when the keys ran out";
        }
        EXPECT_EQ(returned, c.Returned);
        EXPECT_EQ(text.str(), c.Text);
        EXPECT_EQ(cursor, c.CursorAfter);
        // No case in the table presses Ins, so the mode must come back as it went in.
        EXPECT_EQ(insert, bool(c.InsertMode));
        // Shows that editing ended on the last key and not earlier: in the case with two Rights,
        // the first must only move the cursor to 14 and the second must leave.
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

TEST_F(FieldEditing, KeysOutsideTheTableEndEditingUnchanged) {
    const std::vector<KeyCode> ending = {
        Keys::Enter, Keys::Esc,  Keys::Tab,  Keys::CtrlY, Keys::CtrlU, 1 /*Ctrl-A*/, Keys::CtrlBackspace,
        Keys::F1,    Keys::F9,   Keys::F10,  Keys::Up,    Keys::Down,  Keys::PgUp,   Keys::PgDn,
        Keys::AltR,  Keys::AltJ, Keys::CtrlHome,
    };
    // These keys end editing whatever the edge rule; Stop holds back only moves past an edge, not
    // Up, Down or the function keys.
    for (Edges edges : {Leave, Stop}) {
        for (KeyCode key : ending) {
            SCOPED_TRACE(int(key));
            Script(Keys, {key});
            Text text = "one two";
            bool insert = true;
            // Column 8 is the blank between the two words, away from both edges, so neither the
            // edge rules nor the move made on entry at the last column can touch the cursor.
            std::uint8_t cursor = 8;
            EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, edges, NoIdle), key);
            EXPECT_EQ(text.str(), "one two");
            EXPECT_EQ(cursor, 8);
        }
    }
}

// A prompt's field takes of a paste what fits, up to its first line end;
// a field that is a line of a longer text hands it back to its caller.
TEST_F(FieldEditing, APasteIntoAPromptTakesWhatFitsOfItsFirstLine) {
    struct PasteCase {
        const char* Name;
        const char* Start;
        int Cursor;
        Mode InsertMode;
        Edges EdgeRule;
        const char* Pasted;
        // Also decides what the test queues: where Enter is expected, the field swallows the paste
        // and needs a real Enter after it to return.
        KeyCode Returned;
        const char* Text;
        int CursorAfter;
    };
    // "longer than ten" is cut to ten characters and the cursor stops on the last column, S + 9,
    // not past it. Overwriting from S + 7 in an empty field first fills seven blanks, then has
    // room for 123 out of 12345.
    const PasteCase cases[] = {
        {"into an empty field", "", S, Insert, Stop, "notes.txt", Enter, "notes.txt", S + 9},
        {"up to the first line end", "", S, Insert, Stop, "a.txt\rrm -rf", Enter, "a.txt", S + 5},
        {"as far as it fits", "", S, Insert, Stop, "longer than ten", Enter, "longer tha", S + 9},
        {"inserted in the middle, the rest kept", "ab", S + 1, Insert, Stop, "XYZ", Enter, "aXYZb", S + 4},
        {"a full field takes nothing more", "0123456789", S + 3, Insert, Stop, "X", Enter, "0123456789", S + 3},
        {"overwrite mode types over the text", "abcdef", S + 1, Overwrite, Stop, "XY", Enter, "aXYdef", S + 3},
        {"overwrite to the field's end", "", S + 7, Overwrite, Stop, "12345", Enter, "       123", S + 9},
        {"a line of a text hands it back untouched", "one two", S + 3, Insert, Leave, "three", Keys::Paste,
         "one two", S + 3},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Keys.Paste(c.Pasted);
        // The Leave case gets no Enter, because there the paste itself ends editing and comes back
        // as Keys::Paste.
        if (c.Returned == Enter) Keys.Key(Enter);
        Text text = c.Start;
        bool insert = c.InsertMode;
        std::uint8_t cursor = static_cast<std::uint8_t>(c.Cursor);
        EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, c.EdgeRule, NoIdle), c.Returned);
        EXPECT_EQ(text.str(), c.Text);
        EXPECT_EQ(cursor, c.CursorAfter);
        // What follows the line end in a paste must be dropped, not left behind as keys that a
        // later read would take for typing.
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

// The mouse points into the text a line belongs to: that field hands it
// back; a prompt's field keeps on as if nothing came.
TEST_F(FieldEditing, TheMouseEndsALineOfATextButNotAPrompt) {
    for (Edges edges : {Leave, Stop}) {
        Keys.Click(20, 10);
        // Under Stop the click does not end editing, so an Enter is needed for EditField to
        // return.
        if (edges == Stop) Keys.Key(Enter);
        Text text = "one two";
        bool insert = true;
        std::uint8_t cursor = 8;
        EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, edges, NoIdle), edges == Stop ? Enter : Keys::Mouse);
        EXPECT_EQ(text.str(), "one two");
        EXPECT_EQ(cursor, 8);
        while (KeyPressed()) ReadKey();
    }
}

// The code page's letters and graphics are typed like any character, in
// both modes; only DEL is not one.
TEST_F(FieldEditing, EveryByteFromTheBlankUpButDelIsTyped) {
    for (Mode mode : {Insert, Overwrite}) {
        // KeyCode is wider than a byte; in a byte-sized type the counter would wrap after FFh and
        // the loop would never end.
        for (KeyCode byte = 0x80; byte <= 0xFF; ++byte) {
            SCOPED_TRACE(int(byte));
            Script(Keys, {byte, Enter});
            Text text = "ab";
            bool insert = mode;
            std::uint8_t cursor = S + 1;
            EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, Leave, NoIdle), Enter);
            // The cursor starts on the b: insert mode pushes it right, overwrite mode replaces it.
            // In the second case the byte ends the text, and even FFh must not be cut there as a
            // trailing blank would be.
            EXPECT_EQ(text.str(), mode == Insert ? std::string("a") + char(byte) + "b" : std::string("a") + char(byte));
            EXPECT_EQ(cursor, S + 2);
        }
    }
    // ñ (A4h) is typed, Alt-J ends editing.
    Script(Keys, {0xA4, Keys::AltJ});
    Text text = "x";
    bool insert = true;
    std::uint8_t cursor = S;
    EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, Leave, NoIdle), Keys::AltJ);
    // The x after A4 is no hex digit, so the escape ends there and the literal is two characters.
    EXPECT_EQ(text.str(), "\xA4x");
}

TEST_F(FieldEditing, DrawsTheFieldInsideTheWindowButNotAfterTheLastKey) {
    // Inside a window the field's column and row count from the window's corner: column 1 of row 2
    // is screen column 10 of row 5.
    SetWindow(10, 4, 69, 18);
    TextAttr = 0x1E;
    Keys.Type("Z");
    Keys.Key(Keys::Enter);
    // Left unread by the first call, which ends at the Enter before it; the second call below
    // starts with this Q.
    Keys.Type("Q");
    Text text = "hello";
    bool insert = true;
    std::uint8_t cursor = 1;
    EXPECT_EQ(EditField(text, 0x4F, insert, cursor, 1, 2, 58, false, NoIdle), Keys::Enter);
    EXPECT_EQ(text.str(), "Zhello");
    // Row 2 of the window is screen row 5, from column 10; the whole width
    // is drawn, the padding included.
    EXPECT_EQ(RowChars(5, 9, 69), " Zhello" + std::string(53, ' ') + " ");
    // The 61 cells from column 9 on are one outside the window, the 58 of the field, and the two
    // columns right of it up to 69, which must keep their attribute.
    EXPECT_EQ(RowAttrs(5, 9, 69), AttrRuns({{1, 0x07}, {58, 0x4F}, {2, 0x07}}));
    EXPECT_EQ(TextAttr, 0x1E);
    EXPECT_EQ(GetWindow(), (WindowRect{10, 4, 69, 18}));

    // Pushing a character out ends editing before the field is drawn again.
    text = Text(58, 'a');
    cursor = 1;
    // Queued behind the Q and expected to stay unread. Should the Q not end editing, this Enter
    // would, and the returned key would show it.
    Keys.Key(Keys::Enter);
    EXPECT_EQ(EditField(text, 0x4F, insert, cursor, 1, 2, 58, false, NoIdle), 'Q');
    // The text now holds the Q and all 58 letters, one more than the field is wide, for the caller
    // to deal with.
    EXPECT_EQ(text.size(), 59u);
    // The screen still shows the field as drawn on entry, without the Q.
    EXPECT_EQ(RowChars(5, 10, 69), std::string(58, 'a') + "  ");
}

// Del past the end lengthens the text by a blank, but the field is drawn
// at its width: a cell past it would wrap and scroll at a window's edge.
TEST_F(FieldEditing, DelPastTheTextDrawsNothingBeyondTheField) {
    // Asterisks on both sides of the field make a stray write visible: columns 1 to 4 and 15 to 17
    // must still hold them afterwards.
    PutText(Text("**********************"), 3, 1, 0x07);
    Keys.Extended(Scan::Del);
    Keys.Key(Keys::Enter);
    Text text = "abcdefghij";
    bool insert = false;
    std::uint8_t cursor = 15;
    EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, false, NoIdle), Keys::Enter);
    EXPECT_EQ(RowChars(3, 1, 17), "****abcdefghij***");
    EXPECT_EQ(RowAttrs(3, 1, 17), AttrRuns({{4, 0x07}, {10, 0x1F}, {3, 0x07}}));
}

TEST_F(FieldEditing, ControlBytesInTheLineTakeOneCellEach) {
    Keys.Key(Keys::Enter);
    Text text = "a\r\nb\a\bc";
    bool insert = true;
    std::uint8_t cursor = S;
    EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, true, NoIdle), Keys::Enter);
    // Seven characters, four of them control bytes, fill seven cells and three blanks make up the
    // ten. Acting on the bytes would move the cursor, write on the next row or ring the bell,
    // which the checks below rule out.
    EXPECT_EQ(RowChars(Row, S, S + W - 1), "a\r\nb\a\bc   ");
    EXPECT_EQ(RowChars(Row + 1), std::string(80, ' '));
    EXPECT_EQ(Keys.Bells, 0);
    EXPECT_EQ(text.str(), "a\r\nb\a\bc");
}

// What the screen and console look like at one idle call, while the field waits for a key.
struct Seen {
    std::string Field;  // the cells from S on
    int Cursor;
    CursorShape Shape;
    Attr Attribute;
};
// Kept outside the test because Watch is a plain function without arguments; a test that uses it
// has to clear it first.
std::vector<Seen> seen;

IdleAfter Watch() {
    seen.push_back({RowChars(Row, S, S + W - 1), WhereX(), GetCursorShape(), TextAttr});
    // Tells the field to go on to the next key, so watching does not end the edit.
    return IdleAfter::NextKey;
}

TEST_F(FieldEditing, TheIdleRoutineSeesTheFieldTheCursorAndTheMode) {
    seen.clear();
    TextAttr = 0x2A;
    // Each pause gives one idle call before the key behind it is read, so the three pauses record
    // the state on entry, after Right and after Ins.
    Keys.Pause(1);
    Keys.Extended(Scan::Right);
    Keys.Pause(1);
    Keys.Extended(Scan::Ins);  // Ins
    Keys.Pause(1);
    Keys.Key(Keys::Enter);
    Text text = "abc";
    bool insert = false;
    std::uint8_t cursor = 6;
    EXPECT_EQ(EditField(text, 0x1F, insert, cursor, S, Row, W, false, Watch), Keys::Enter);
    // An assertion and not an expectation, since the lines below index three entries and must not
    // run with fewer.
    ASSERT_EQ(seen.size(), 3u);
    // The line is the shape for overwriting, the block the one for inserting.
    const CursorShape line{6, 7}, block{2, 8};
    for (const Seen& s : seen) {
        EXPECT_EQ(s.Field, "abc" + std::string(W - 3, ' '));  // the field starts at S
        // While the field waits, the current attribute is FieldAttr; the caller's 2Ah returns only
        // when editing is over.
        EXPECT_EQ(s.Attribute, FieldAttr);
    }
    EXPECT_EQ(seen[0].Cursor, 6);
    EXPECT_EQ(seen[0].Shape, line);
    EXPECT_EQ(seen[1].Cursor, 7);
    EXPECT_EQ(seen[1].Shape, line);
    EXPECT_EQ(seen[2].Cursor, 7);
    // Ins changes the shape at once, before another key arrives, and leaves the cursor at 7.
    EXPECT_EQ(seen[2].Shape, block);
    // The shape stays as last set, the attribute comes back.
    EXPECT_TRUE(insert);
    EXPECT_EQ(GetCursorShape(), block);
    EXPECT_EQ(TextAttr, 0x2A);
    EXPECT_EQ(WhereX(), 7);
    EXPECT_EQ(WhereY(), Row);
}

TEST_F(FieldEditing, InsToggles) {
    // Three presses take the mode from insert to overwrite, back, and to overwrite again; the odd
    // count makes the result differ from the start.
    Script(Keys, {Keys::Ins, Keys::Ins, Keys::Ins, Enter});
    Text text;
    bool insert = true;
    std::uint8_t cursor = S;
    EditField(text, 0x1F, insert, cursor, S, Row, W, true, NoIdle);
    EXPECT_FALSE(insert);
    EXPECT_EQ(GetCursorShape(), (CursorShape{6, 7}));
}

}  // namespace

}  // namespace quill
