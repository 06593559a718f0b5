// The node number entry: its cells, its keys in both modes, the refused
// leading zero, and the cursor shapes it sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/keys.h"
#include "editor/field/node_entry.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

class NodeEntry : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        TextAttr = 0x1E;
        GotoXY(Column, Row);
    }

    // Digits and other characters as typed; capitals stand for the keys:
    // B Backspace, D Del, L Left, R Right, H Home, E End, I Ins, U Up,
    // F F1, N Enter, X Esc.
    void Script(const std::string& keys) {
        for (char ch : keys) {
            switch (ch) {
                case 'B': Keys.Key(8); break;
                case 'N': Keys.Key(13); break;
                case 'X': Keys.Key(27); break;
                case 'D': Keys.Extended(Scan::Del); break;
                case 'L': Keys.Extended(Scan::Left); break;
                case 'R': Keys.Extended(Scan::Right); break;
                case 'H': Keys.Extended(Scan::Home); break;
                case 'E': Keys.Extended(Scan::End); break;
                case 'I': Keys.Extended(Scan::Ins); break;
                case 'U': Keys.Extended(Scan::Up); break;
                case 'F': Keys.Extended(Scan::F1); break;
                default: Keys.Key(static_cast<std::uint8_t>(ch));
            }
        }
    }

    static constexpr int Column = 20;
    static constexpr int Row = 5;
    // The caller's mode for the whole run: insert at start-up.
    bool InsertMode = true;
};

struct Case {
    const char* Name;
    const char* Initial;
    std::uint8_t Mode;
    const char* Keys;
    const char* Result;
    const char* Cells;  // the three field cells and the one after
    int CursorColumn;
    int Bells = 0;
};

const std::vector<Case> Cases = {
    {"empty field shows three shades", "", 1, "X", "", "\xB0\xB0\xB0 ", 20},
    {"a long initial text is cut", "12345", 1, "N", "123", "123 ", 23},
    {"digits go in one after another", "", 1, "12N", "12", "12\xB0 ", 22},
    {"insert into a full field is refused", "", 1, "1234N", "123", "123 ", 23},
    {"insert at the front", "23", 1, "H1N", "123", "123 ", 21},
    {"insert in the middle", "13", 1, "L2N", "123", "123 ", 22},
    {"overwrite replaces the digit at the cursor", "123", 0, "HR9N", "193", "193 ", 22},
    {"overwrite past the text adds a digit", "1", 0, "2N", "12", "12\xB0 ", 22},
    {"overwrite just past a full field is refused", "", 0, "1234N", "123", "123 ", 23},
    {"Backspace from the end", "123", 1, "BN", "12", "12\xB0 ", 22},
    {"Backspace in the middle", "123", 1, "LBN", "13", "13\xB0 ", 21},
    {"Del at the front", "123", 1, "HDN", "23", "23\xB0 ", 20},
    {"Del twice in the middle", "123", 1, "HRDDN", "1", "1\xB0\xB0 ", 21},
    {"Backspace, Left and Home at the first position do nothing", "12", 1, "HBLHN", "12", "12\xB0 ", 20},
    {"Right, End and Del after the text do nothing", "12", 1, "REDN", "12", "12\xB0 ", 22},
    {"End from the front", "12", 1, "HEN", "12", "12\xB0 ", 22},
    {"Esc takes the text like Enter", "", 1, "12X", "12", "12\xB0 ", 22},
    {"letters, punctuation and other keys are ignored", "", 1, "1a-! U\tN", "1", "1\xB0\xB0 ", 21},

    // A 0 is taken anywhere but in front.
    {"a leading 0 is refused", "", 1, "0X", "", "\xB0\xB0\xB0 ", 20},
    {"node 10", "", 1, "10N", "10", "10\xB0 ", 22},
    {"node 100", "", 1, "100N", "100", "100 ", 23},
    {"node 105 with the 0 typed last", "", 1, "15L0N", "105", "105 ", 22},
    {"a 0 inserted in front is refused", "5", 1, "H0N", "5", "5\xB0\xB0 ", 20},
    {"a 0 over the first digit is refused", "5", 0, "H0N", "5", "5\xB0\xB0 ", 20},
    {"a 0 over a later digit is taken", "25", 0, "HR0N", "20", "20\xB0 ", 22},
    {"deleting down to a leading 0 drops it", "", 1, "105HDN", "5", "05\xB0 ", 20},
    {"deleting down to zeros only gives nothing", "", 1, "100HDX", "", "00\xB0 ", 20},

    // Enter takes no number that is empty or 0: the bell, and the entry
    // goes on. Esc takes what is there, as before.
    {"Enter on an empty field", "", 1, "N7N", "7", "7\xB0\xB0 ", 21, 1},
    {"Enter on a field left as 0", "", 1, "10HDNEB3N", "3", "3\xB0\xB0 ", 21, 1},
    {"Enter on zeros only, then Esc", "", 1, "100HDNX", "", "00\xB0 ", 20, 1},
    {"a leading 0 typed over again is kept out", "", 1, "105HD2N", "205", "205 ", 21},
};

TEST_F(NodeEntry, KeysCellsAndResult) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        PutText(Text(std::string(10, ' ')), Row, Column - 3, 0x07);
        GotoXY(Column, Row);
        InsertMode = c.Mode;
        Script(c.Keys);
        Text result;
        try {
            result = ReadNodeNumber(c.Initial, 3, InsertMode);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "still reading when the keys ran out";
        }
        EXPECT_EQ(result.str(), c.Result);
        EXPECT_EQ(RowChars(Row, Column - 1, Column + 3), std::string(" ") + c.Cells);
        EXPECT_EQ(WhereX(), c.CursorColumn);
        EXPECT_EQ(WhereY(), Row);
        EXPECT_EQ(Keys.Bells, c.Bells);
        EXPECT_TRUE(Keys.ScriptDone());
        Keys.Bells = 0;
    }
}

// A paste types the digits it begins with, after any blanks, as far as
// they fit; a 0 in front is refused as when typed.
TEST_F(NodeEntry, APasteTypesTheDigitsItBeginsWith) {
    struct PasteCase {
        const char* Typed;
        const char* Pasted;
        const char* Result;
    };
    const PasteCase cases[] = {
        {"", "12", "12"},    {"", " 7\r", "7"},  {"", "1234", "123"}, {"", "3, 5", "3"},
        {"", "07", "7"},     {"", "node 3", ""}, {"1", "25", "125"},  {"12", "\r9", "12"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " then a paste of " + c.Pasted);
        GotoXY(Column, Row);
        Script(c.Typed);
        Keys.Paste(c.Pasted);
        Script("X");
        EXPECT_EQ(ReadNodeNumber("", 3, InsertMode).str(), c.Result);
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

// F1 and ? show the prompt's keys from its table in a window, which the
// next key only closes: the field, the cursor and its shape are as they were.
TEST_F(NodeEntry, F1AndQuestionMarkShowThePromptsKeys) {
    for (const char* help : {"F", "?"}) {
        SCOPED_TRACE(help);
        PutText(Text(std::string(10, ' ')), Row, Column - 3, 0x07);
        GotoXY(Column, Row);
        std::vector<std::string> window;
        Script(std::string("1") + help);
        Keys.During([&] {
            for (int row = 1; row <= 25; ++row) window.push_back(RowChars(row));
        });
        Script("2N");
        EXPECT_EQ(ReadNodeNumber("", 3, InsertMode).str(), "1");
        EXPECT_EQ(MissingFromKeyWindow(window, " Node Prompt Keys ", NodePromptKeys()), "");
        EXPECT_EQ(RowChars(Row, Column, Column + 2), "1\xB0\xB0");  // the 2 closed the window
        EXPECT_EQ(WhereX(), Column + 1);
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

TEST_F(NodeEntry, DrawsInTheCallersAttributeRelativeToTheWindow) {
    SetWindow(11, 4, 60, 20);
    GotoXY(5, 2);
    Script("7N");
    EXPECT_EQ(ReadNodeNumber("", 3, InsertMode).str(), "7");
    EXPECT_EQ(RowChars(5, 14, 19), " 7\xB0\xB0  ");
    EXPECT_EQ(RowAttrs(5, 14, 19), AttrRuns({{1, 0x07}, {3, 0x1E}, {2, 0x07}}));
    EXPECT_EQ(WhereX(), 6);
    EXPECT_EQ(TextAttr, 0x1E);
}

TEST_F(NodeEntry, InsSetsTheShapesAndTheModeOutlivesTheCall) {
    const CursorShape callers{2, 8}, block{0, 7}, underline{6, 7};

    // Insert mode at the start does not touch the caller's shape.
    SetCursorShape(callers);
    Script("X");
    ReadNodeNumber("", 3, InsertMode);
    EXPECT_EQ(GetCursorShape(), callers);

    // Ins to overwrite shows the block; leaving in overwrite puts the
    // underline back.
    Script("I");
    Keys.Pause(1);
    Script("X");
    ReadNodeNumber("", 3, InsertMode);
    EXPECT_EQ(Keys.LastShown.Shape, block);
    EXPECT_FALSE(InsertMode);
    EXPECT_EQ(GetCursorShape(), underline);

    // The next call starts in overwrite; Ins back to insert.
    SetCursorShape(callers);
    GotoXY(Column, Row);
    Script("12HI");
    Keys.Pause(1);
    Script("9N");
    EXPECT_EQ(ReadNodeNumber("", 3, InsertMode).str(), "912");
    EXPECT_EQ(Keys.LastShown.Shape, underline);
    EXPECT_TRUE(InsertMode);
    EXPECT_EQ(GetCursorShape(), underline);
}

}  // namespace

}  // namespace quill
