// One editor run from the node browser's screen and back.
#include <gtest/gtest.h>

#include "editor/editor_run.h"
#include "editor/editor_fixture.h"
#include "monitor/main_screen.h"
#include "runtime/environment.h"
#include "screen/display.h"

namespace quill {

namespace {

struct Snapshot {
    ScreenBuffer Cells;
    WindowRect Window;
    int X, Y;
    CursorShape Shape;
    Attr TextAttr;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take() { return {Screen(), GetWindow(), WhereX(), WhereY(), GetCursorShape(), TextAttr}; }

class EditorRun : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        HideCursor();
        TextAttr = 0x07;
        ClearScreen();
        DrawMainScreen();
    }
    // One run: node, then the keys, then Esc.
    void RunWith(const std::string& node, const std::string& keys) {
        Keys.Type(node + "\r");
        Keys.Type(keys);
        Keys.Key(27);
        RunEditor(Editor);
    }
};

TEST_F(EditorRun, EscBringsTheMonitorScreenBackExactly) {
    // The screen the first run put back is the one the second saves, so
    // both must end in the same state.
    RunWith("3", "hello");
    Snapshot first = Take();
    Keys.Type("3\r");
    Keys.Type("again");
    Keys.Pause();
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_TRUE(Take() == first);
    EXPECT_NE(Keys.ShownCells, first.Cells);  // the editor was on the screen meanwhile
    EXPECT_EQ(first.Shape, (CursorShape{0xFF, 0xFF}));
}

TEST_F(EditorRun, ShowsTitleAndKeyHelpWhileItRuns) {
    Keys.Type("3\r");
    Keys.Pause();
    Keys.Key(27);
    RunEditor(Editor);
    const ScreenBuffer& shown = Keys.ShownCells;
    EXPECT_EQ(CellChars(shown, 3, 11, 28), " Quillomat Editor ");
    EXPECT_EQ(CellChars(shown, 20, 9, 70),
              "   Esc: Quit         F9: Import file      F10: Send Message   ");
    for (int column = 9; column <= 70; ++column) EXPECT_EQ(shown[CellOffset(column, 20) + 1], StatusAttr);
}

TEST_F(EditorRun, TabKeepsTheRunGoingAndEscEndsIt) {
    RunWith("3", "ab\tcd");
    EXPECT_TRUE(Keys.ScriptDone());
}

TEST_F(EditorRun, EachRunStartsAfreshAndAsksForTheNodeAgain) {
    Keys.Type("4\r");
    Keys.Extended(Scan::Ins);  // Ins
    Keys.Type("text");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_FALSE(Editor.SentMarker.empty());
    EXPECT_EQ(Bbs.Read("msg/NODE4.RA").find("text\r\n") != std::string::npos, true);

    Keys.Type("5\r");
    Keys.Type("x");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_EQ(Editor.NodeNumberText, "5");
    std::string second = Bbs.Read("msg/NODE5.RA");
    EXPECT_NE(second.find("\r\nx\r\n"), std::string::npos);  // overwrite mode again, and a new text
    EXPECT_EQ(second.find("text"), std::string::npos);
}

TEST_F(EditorRun, ANewRunForgetsTheLastSend) {
    Keys.Type("4\r");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    Keys.Type("4\r");
    Keys.Pause();
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_TRUE(Editor.SentMarker.empty());
    EXPECT_EQ(Keys.ShownCells[CellOffset(11, 19)], 0xCD);
}

}  // namespace

}  // namespace quill
