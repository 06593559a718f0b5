// The editor's command loop on scripted keys.
#include <gtest/gtest.h>

#include <vector>

#include "editor/command_loop.h"
#include "editor/editor_fixture.h"
#include "draw/display.h"

namespace quill {

namespace {

class CommandLoop : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open();
    }
    void Repeat(std::uint8_t scan, int times) {
        for (int i = 0; i < times; ++i) Keys.Extended(scan);
    }
    void Numbered(int count) {
        for (int n = 1; n <= count; ++n) SetLine(*List, n, Text("line ") + Text(std::to_string(n)));
    }
    void ExpectShowsFrom(int first) {
        for (int r = 1; r <= 15; ++r) {
            std::string expected = GetLine(*List, first + r - 1).str();
            EXPECT_EQ(Shown(r), expected + std::string(59 - expected.size(), ' ')) << "row " << r;
        }
    }
};

// A left click in the text puts the cursor on the cell clicked, no further
// than just after its line's end nor below the text's last line; the wheel
// moves three lines a notch as Up and Down do. Other mouse events, and
// clicks on the frame or outside it, change nothing.
TEST_F(CommandLoop, TheMousePlacesTheCursorAndTheWheelMovesByLines) {
    using A = MouseEvent::Action;
    struct Case {
        const char* What;
        std::vector<MouseEvent> Events;
        int Line, Column;
    };
    // The text's first inside cell is column 10 of row 4.
    const Case cases[] = {
        {"on a character", {{A::Press, 1, 12, 5}}, 2, 3},
        {"past a line's end", {{A::Press, 1, 40, 4}}, 1, 7},
        {"below the text", {{A::Press, 1, 15, 18}}, 10, 6},
        {"then on the first line", {{A::Press, 1, 40, 15}, {A::Press, 1, 10, 4}}, 1, 1},
        {"on the frame", {{A::Press, 1, 9, 6}, {A::Press, 1, 40, 3}, {A::Press, 1, 69, 6}}, 1, 1},
        {"outside the window", {{A::Press, 1, 5, 6}}, 1, 1},
        {"the right button", {{A::Press, 3, 12, 5}}, 1, 1},
        {"a release", {{A::Release, 1, 12, 5}}, 1, 1},
        {"the wheel down", {{A::WheelDown, 0, 30, 10}}, 4, 1},
        {"the wheel down twice, then up", {{A::WheelDown, 0, 30, 10}, {A::WheelDown, 0, 1, 1}, {A::WheelUp, 0, 1, 1}},
         4, 1},
        {"the wheel down no further than the text", std::vector<MouseEvent>(5, {A::WheelDown, 0, 30, 10}), 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ClearLines(*List);
        Numbered(10);
        SetLine(*List, 1, "first!");
        Window->TopLine = Window->CurLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        for (const MouseEvent& event : c.Events) Keys.Mouse(event);
        Run();
        EXPECT_EQ(Window->CurLine, c.Line);
        EXPECT_EQ(Window->CursorCol, c.Column);
        EXPECT_EQ(Window->ScreenRow, Window->CurLine - Window->TopLine + 1);
        EXPECT_EQ(Line(1), "first!");
        EXPECT_EQ(Keys.Bells, 0);
    }
}

TEST_F(CommandLoop, TypedLinesAreStoredAndShownInTheWindowAttribute) {
    Keys.Type("hello");
    Keys.Extended(Scan::Down);
    Keys.Type("world");
    Keys.Extended(Scan::Up);
    Keys.Extended(Scan::End);
    Keys.Type("!");
    Run();
    EXPECT_EQ(List->Count, 2);
    EXPECT_EQ(Line(1), "hello!");
    EXPECT_EQ(Line(2), "     world");  // Down keeps the column
    EXPECT_EQ(Shown(1), "hello!" + std::string(53, ' '));
    EXPECT_EQ(Shown(2), "     world" + std::string(49, ' '));
    EXPECT_EQ(RowAttrs(4, 10, 15), Attrs(6, WindowAttr));  // the text loses the field colour
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 7);
    EXPECT_EQ(Window->LastKey, 27);
}

TEST_F(CommandLoop, TheFrameAndTitleAreActiveOnlyWhileTheLoopRuns) {
    Keys.Pause();
    Run();
    std::string title = " Quillomat Editor ";
    std::string shown_top = CellChars(Keys.ShownCells, 3, 9, 70);
    // To whom it goes at the right end; the node prompt got 7.
    EXPECT_EQ(shown_top, "\xD5\xCD" + title + std::string(29, '\xCD') + " to Node 7 \xCD\xB8");
    EXPECT_EQ(Keys.ShownCells[CellOffset(9, 3) + 1], FieldAttr);
    EXPECT_EQ(Keys.ShownCells[CellOffset(9, 19) + 1], FieldAttr);

    EXPECT_EQ(RowChars(3, 9, 70), "\xD5" + std::string(60, '\xCD') + "\xB8");
    EXPECT_EQ(RowAttrs(3, 9, 70), Attrs(62, WindowAttr));
}

TEST_F(CommandLoop, DownOnAnEmptyTextStoresEveryLineItStopsOn) {
    Repeat(Scan::Down, 3);
    Run();
    EXPECT_EQ(Window->CurLine, 4);
    EXPECT_EQ(List->Count, 4);
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(HasLine(*List, n));
}

TEST_F(CommandLoop, UpOnLineOneAndLeftAtItsStartStayPut) {
    Keys.Extended(Scan::Up);
    Keys.Extended(Scan::Left);
    Run();
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 1);
}

TEST_F(CommandLoop, LeftAtALineStartGoesAfterTheTextAbove) {
    SetLines({"one", "two", "three", "four", "five"});
    Repeat(Scan::Down, 4);
    Keys.Extended(Scan::Left);
    Run();
    EXPECT_EQ(Window->CurLine, 4);
    EXPECT_EQ(Window->CursorCol, 5);
}

TEST_F(CommandLoop, RightPastTheLastColumnGoesToTheNextLineStart) {
    SetLines({std::string(59, 'x').c_str()});
    Keys.Extended(Scan::End);  // just past the full line
    Keys.Extended(Scan::Right);
    Run();
    EXPECT_EQ(Window->CurLine, 2);
    EXPECT_EQ(Window->CursorCol, 1);
    EXPECT_EQ(Line(1), std::string(59, 'x'));
}

TEST_F(CommandLoop, TheTextScrollsOneRowAtEitherEdgeOfTheWindow) {
    Numbered(20);
    Repeat(Scan::Down, 15);
    Run();
    EXPECT_EQ(Window->TopLine, 2);
    EXPECT_EQ(Window->ScreenRow, 15);
    ExpectShowsFrom(2);

    Repeat(Scan::Up, 15);
    Run();
    EXPECT_EQ(Window->TopLine, 1);
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->ScreenRow, 1);
    ExpectShowsFrom(1);
}

TEST_F(CommandLoop, PageDownAndUpMoveByTheWindowHeight) {
    Numbered(40);
    Repeat(Scan::Down, 2);
    Keys.Extended(Scan::PgDn);
    Run();
    EXPECT_EQ(Window->TopLine, 16);
    EXPECT_EQ(Window->CurLine, 18);
    ExpectShowsFrom(16);

    Keys.Extended(Scan::PgDn);
    Run();
    EXPECT_EQ(Window->TopLine, 25);  // line 40 stays one row below
    EXPECT_EQ(Window->CurLine, 27);
    ExpectShowsFrom(25);

    Keys.Extended(Scan::PgUp);
    Run();
    EXPECT_EQ(Window->TopLine, 10);
    EXPECT_EQ(Window->CurLine, 12);
    Keys.Extended(Scan::PgUp);
    Run();
    EXPECT_EQ(Window->TopLine, 1);
    EXPECT_EQ(Window->CurLine, 3);
    EXPECT_EQ(Window->ScreenRow, 3);
    ExpectShowsFrom(1);

    Keys.Extended(Scan::CtrlHome);
    Run();
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->ScreenRow, 1);
}

TEST_F(CommandLoop, PageDownOnATextShorterThanTheWindowChangesNothing) {
    Numbered(10);
    Repeat(Scan::Down, 4);
    Keys.Extended(Scan::PgDn);
    Run();
    EXPECT_EQ(Window->TopLine, 1);
    EXPECT_EQ(Window->CurLine, 5);
}

// Copies refused for want of memory can count the list past its 700 slots:
// PgDn still ends on a slot the list has, where typing is kept.
TEST_F(CommandLoop, PageDownStaysInsideTheListWhenItsCountRunsPastIt) {
    Numbered(700);
    List->Count = 727;
    Window->TopLine = 680;
    Window->CurLine = 690;
    Window->ScreenRow = 11;
    Keys.Extended(Scan::PgDn);
    Keys.Type("kept");
    Run();
    EXPECT_EQ(Window->TopLine, 685);
    EXPECT_EQ(Window->CurLine, 695);
    EXPECT_EQ(Line(695).substr(0, 4), "kept");
}

TEST_F(CommandLoop, CutRemovesTheLineAndPasteInsertsItAgainEachTime) {
    SetLines({"one", "two", "three", "four", "five"});
    Repeat(Scan::Down, 2);
    Keys.Key(25);  // Ctrl-Y
    Run();
    EXPECT_EQ(Line(3), "four");
    EXPECT_EQ(List->Count, 4);
    EXPECT_EQ(Shown(3), "four" + std::string(55, ' '));

    Window->CutLine = Text();
    Keys.Key(25);
    Keys.Key(21);  // Ctrl-U
    Keys.Key(21);
    Run();
    EXPECT_EQ(List->Count, 5);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(Line(n), (std::vector<std::string>{"one", "two", "four", "four", "five"})[n - 1]);
}

TEST_F(CommandLoop, PasteWithNothingCutInsertsAnEmptyLine) {
    SetLines({"one", "two"});
    Keys.Key(21);
    Run();
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(Line(2), "one");
}

TEST_F(CommandLoop, BackspaceAtALineStartDeletesTheLastCharacterAbove) {
    SetLines({"abc", "def"});
    Keys.Extended(Scan::Down);
    Keys.Key(8);
    Run();
    EXPECT_EQ(Line(1), "ab");
    EXPECT_EQ(Line(2), "def");
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 3);
}

TEST_F(CommandLoop, EnterMovesToTheNextLineStartAndSplitsOnlyInInsertMode) {
    SetLines({"ab cd"});
    Keys.Extended(Scan::Right);
    Keys.Key(13);
    Run();
    EXPECT_EQ(Line(1), "ab cd");
    EXPECT_EQ(Window->CurLine, 2);
    EXPECT_EQ(Window->CursorCol, 1);
}

TEST_F(CommandLoop, AltCEmptiesTextAndWindow) {
    SetLines({"one", "two", "three"});
    Repeat(Scan::Down, 2);
    Keys.Extended(Scan::AltC);
    Run();
    EXPECT_EQ(List->Count, 1);  // the line the cursor is on is stored again
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 1);
    for (int r = 1; r <= 15; ++r) EXPECT_EQ(Shown(r), std::string(59, ' '));
}

TEST_F(CommandLoop, AfterASendTheStatusLineSaysSoWhileTheEditorWaits) {
    Keys.Type("hi");
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Run();
    std::string status = CellChars(Keys.ShownCells, 19, 11, 35);
    EXPECT_EQ(status.substr(0, 24), " Message Sent to Node 7!");
    EXPECT_EQ(Keys.ShownCells[CellOffset(11, 19) + 1], 0x1E);
    EXPECT_EQ(Keys.ShownCells[CellOffset(34, 19) + 1], 0x1E);
    EXPECT_EQ(Keys.ShownCells[CellOffset(35, 19)], 0xCD);
    EXPECT_TRUE(Bbs.Exists("msg/NODE7.RA"));
}

TEST_F(CommandLoop, TheStatusLineStaysOffUntilAMessageWasSent) {
    Keys.Pause();
    Run();
    EXPECT_EQ(Keys.ShownCells[CellOffset(11, 19)], 0xCD);
}

TEST_F(CommandLoop, TabEndsTheLoopAndTheNextCallGoesOnOnTheSameLine) {
    Keys.Type("ab");
    Keys.Key(9);
    Process(*Window);
    EXPECT_EQ(Window->LastKey, 9);
    Keys.Type("c");
    Run();
    EXPECT_EQ(Line(1), "abc");
}

TEST_F(CommandLoop, InsTogglesTheModeForTheRestOfTheRun) {
    SetLines({"world"});
    Keys.Extended(Scan::Ins);
    Keys.Type("hello ");
    Run();
    EXPECT_EQ(Line(1), "hello world");
    EXPECT_TRUE(Window->InsertMode);
}

TEST_F(CommandLoop, ControlBytesInALineShowAsGlyphsAndNeverSteerTheCursor) {
    SetLine(*List, 1, Text(std::string_view("a\bb\r\x07c\n", 7)));
    Keys.Pause();
    Run();
    EXPECT_EQ(Shown(1), std::string("a\bb\r\x07c\n", 7) + std::string(52, ' '));
    EXPECT_EQ(Keys.ShownCells[CellOffset(11, 4)], 0x08);  // in the field while editing
    EXPECT_EQ(Keys.Bells, 0);
    EXPECT_EQ(Shown(2), std::string(59, ' '));
}

TEST_F(CommandLoop, ABlankPushingAFullLinePastItsEndWrapsInsteadOfLosingTheEnd) {
    SetLines({(std::string(55, 'x') + " abc").c_str()});
    Keys.Extended(Scan::Ins);
    Keys.Type(" ");
    Keys.Key(9);  // a key that ends the loop: the line must be whole by then
    Process(*Window);
    Run();
    EXPECT_EQ(Line(1), " " + std::string(55, 'x'));
    EXPECT_EQ(Line(2), "abc");
}

// A blank typed just past a full line ends its last word in either mode:
// the next character starts a word on the next line, in front of what is
// there. The loop goes on meanwhile, so a cut line is kept for the paste.
TEST_F(CommandLoop, ABlankTypedPastAFullLineEndsTheWordThere) {
    const std::string full = std::string(29, 'a') + " " + std::string(29, 'b');
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        ClearLines(*List);
        SetLines({"cut me", full.c_str(), "next"});
        Window->CurLine = Window->TopLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        Window->InsertMode = insert;
        Keys.Key(25);  // Ctrl-Y
        Keys.Extended(Scan::End);
        Keys.Type("  x");
        Keys.Extended(Scan::CtrlHome);
        Keys.Key(21);  // Ctrl-U
        Run();
        EXPECT_EQ(Line(1), "cut me");
        EXPECT_EQ(Line(2), full);
        EXPECT_EQ(Line(3), "x next");
        EXPECT_EQ(List->Count, 3);
    }
}

TEST_F(CommandLoop, DelPastAFullLineOnTheBottomRowDoesNotScrollTheWindow) {
    for (int n = 1; n <= 15; ++n) SetLine(*List, n, Text(59, static_cast<std::uint8_t>('a' + n - 1)));
    Repeat(Scan::Down, 14);
    Keys.Extended(Scan::End);
    Keys.Extended(Scan::Del);
    Keys.Extended(Scan::Left);
    Keys.Extended(Scan::Left);
    Run();
    ExpectShowsFrom(1);
}

// The list's last line: nothing may reach a line past it.
class FullList : public CommandLoop {
protected:
    void SetUp() override {
        CommandLoop::SetUp();
        Numbered(700);
        SetLine(*List, 700, Text(59, 'y'));
        Window->TopLine = 686;
        Window->CurLine = 700;
        Window->ScreenRow = 15;
    }
};

TEST_F(FullList, DownEnterAndRightOnTheLastLineRingTheBellAndStay) {
    Keys.Extended(Scan::Down);
    Keys.Key(13);
    Keys.Pause();  // typed apart, not pasted
    Keys.Extended(Scan::End);
    Keys.Extended(Scan::Right);
    Run();
    EXPECT_EQ(Window->CurLine, 700);
    EXPECT_EQ(List->Count, 700);
    EXPECT_EQ(Keys.Bells, 3);
    EXPECT_EQ(Line(700), std::string(59, 'y'));
    EXPECT_EQ(Window->CursorCol, 60);  // just past the full line, where Right left it
}

TEST_F(FullList, ACharacterThatWouldWrapPastTheListIsTakenOutAndNothingScrolls) {
    SetLine(*List, 700, Text(std::string(54, 'y') + " word"));
    Keys.Extended(Scan::Ins);
    Keys.Extended(Scan::Home);
    Keys.Type("q");
    Keys.Pause();
    Run();
    EXPECT_EQ(Line(700), std::string(54, 'y') + " word");
    EXPECT_EQ(Window->CursorCol, 1);
    EXPECT_EQ(Keys.Bells, 1);
    ExpectShowsFrom(686);
}

TEST_F(FullList, ACharacterTypedIntoTheLastColumnStaysWithTheCursorPastIt) {
    SetLine(*List, 700, Text(std::string(58, 'y') + "X"));
    Keys.Extended(Scan::Home);
    Repeat(Scan::Right, 57);
    Keys.Type("YZ");  // overwrite mode: Z goes into the last column
    Keys.Pause();
    Run();
    EXPECT_EQ(Line(700), std::string(57, 'y') + "YZ");
    EXPECT_EQ(Window->CurLine, 700);
    EXPECT_EQ(Window->CursorCol, 60);
    EXPECT_EQ(Keys.Bells, 1);
}

TEST_F(FullList, CtrlBackspaceThatWouldNeedANewLineOnlyRings) {
    SetLine(*List, 700, "two words");
    Keys.Extended(Scan::Ins);
    Keys.Extended(Scan::End);
    Keys.Key(0x7F);
    Keys.Pause();
    Run();
    EXPECT_EQ(Line(700), "two words");
    EXPECT_EQ(Window->CursorCol, 10);
    EXPECT_EQ(Keys.Bells, 1);
}

// Keys in a burst, as a terminal sends a paste: one line a CR.
std::string Pasted(int first, int last) {
    std::string keys;
    for (int n = first; n <= last; ++n) keys += "L" + std::to_string(n) + "\r";
    return keys;
}

// A paste that meets the list's end stops there, in either mode: what the
// list held stays, nothing is glued onto the last line, the bell rings
// once, and the frame line says why until the next key typed.
TEST_F(CommandLoop, APasteThatMeetsTheListsEndStopsThereAndSaysWhy) {
    const std::string notice = "The message is full: 700 lines";
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        ClearLines(*List);
        Numbered(insert ? 700 : 697);
        Window->InsertMode = insert;
        Window->CurLine = insert ? 300 : 698;
        Window->TopLine = Window->CurLine - 14;
        Window->ScreenRow = 15;
        Window->CursorCol = 1;
        const int bells = Keys.Bells;
        Keys.Type(Pasted(698, 720));
        Keys.Pause();  // then a key of the sysop's
        Keys.Type("!");
        Keys.Pause();
        std::string frame_at_key, frame_after;
        Keys.OnKey = [&](PcKey key) {
            if (key.Char == '!') frame_at_key = CellChars(Keys.ShownCells, 19, 10, 68);
            if (key.Char == 27) frame_after = CellChars(Keys.ShownCells, 19, 10, 68);
        };
        Run();
        Keys.OnKey = nullptr;
        EXPECT_EQ(Keys.Bells - bells, 1);
        EXPECT_EQ(frame_at_key, notice + std::string(59 - notice.size(), ' '));
        EXPECT_EQ(frame_after.find(notice), std::string::npos) << frame_after;
        EXPECT_EQ(List->Count, 700);
        if (insert) {
            // The split the paste's first CR asked for found no room.
            EXPECT_EQ(Line(300), "L698!line 300");
            EXPECT_EQ(Line(301), "line 301");
            EXPECT_EQ(Line(700), "line 700");
        } else {
            EXPECT_EQ(Line(697), "line 697");
            EXPECT_EQ(Line(698), "L698");
            EXPECT_EQ(Line(699), "L699");
            EXPECT_EQ(Line(700), "L700!");
        }
    }
}

TEST_F(FullList, InsertingALineIntoAFullListIsRefused) {
    Window->CurLine = 690;
    Window->ScreenRow = 5;
    Keys.Extended(Scan::Ins);
    Keys.Key(13);  // a split would need a new line
    Keys.Pause();
    Keys.Key(21);  // so would a paste
    Run();
    EXPECT_EQ(List->Count, 700);
    EXPECT_EQ(Line(690), "line 690");
    EXPECT_EQ(Line(691), "line 691");
    EXPECT_EQ(Window->CurLine, 690);
    EXPECT_EQ(Keys.Bells, 2);
}

}  // namespace

}  // namespace quill
