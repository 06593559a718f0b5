// The console model on the in-memory backend.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/keys.h"
#include "console/console.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using Console = ConsoleTest;

TEST_F(Console, StartsBlankInLightGreyWithTheWholeScreenAsWindow) {
    EXPECT_EQ(RowChars(1), std::string(80, ' '));
    EXPECT_EQ(RowAttrs(25), Attrs(80, 0x07));
    EXPECT_EQ(GetWindow(), (WindowRect{1, 1, 80, 25}));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(TextAttr, 0x07);
    EXPECT_EQ(LastMode, ModeColour80);
}

struct WindowCase {
    int Left, Top, Right, Bottom;
    bool Taken;
};

TEST_F(Console, SetWindowTakesOnlyCornersInOrderOnTheScreen) {
    const WindowCase cases[] = {
        {10, 4, 69, 18, true}, {1, 1, 80, 25, true}, {5, 5, 5, 5, true},   {0, 1, 80, 25, false},
        {1, 0, 80, 25, false}, {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {20, 5, 19, 10, false},
        {5, 10, 20, 9, false},
    };
    for (const WindowCase& c : cases) {
        SetWindow(2, 2, 79, 24);
        GotoXY(3, 3);
        SetWindow(c.Left, c.Top, c.Right, c.Bottom);
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << "," << c.Right << "," << c.Bottom);
        if (c.Taken) {
            EXPECT_EQ(GetWindow(), (WindowRect{static_cast<std::uint8_t>(c.Left), static_cast<std::uint8_t>(c.Top),
                                               static_cast<std::uint8_t>(c.Right), static_cast<std::uint8_t>(c.Bottom)}));
            EXPECT_EQ(WhereX(), 1);
            EXPECT_EQ(WhereY(), 1);
        } else {
            EXPECT_EQ(GetWindow(), (WindowRect{2, 2, 79, 24}));
            EXPECT_EQ(WhereX(), 3);
            EXPECT_EQ(WhereY(), 3);
        }
    }
}

TEST_F(Console, GotoXYIsRelativeToTheWindowAndIgnoresPlacesOutsideIt) {
    SetWindow(10, 4, 69, 18);
    GotoXY(60, 15);
    EXPECT_EQ(WhereX(), 60);
    EXPECT_EQ(WhereY(), 15);
    for (auto [x, y] : {std::pair{61, 1}, {1, 16}, {0, 1}, {1, 0}}) {
        GotoXY(x, y);
        EXPECT_EQ(WhereX(), 60);
        EXPECT_EQ(WhereY(), 15);
    }
    WriteText("x");  // the last cell of the window: it scrolls at once
    EXPECT_EQ(CharAt(69, 17), 'x');
    EXPECT_EQ(CharAt(69, 18), ' ');
}

TEST_F(Console, WriteTextWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) Screen()[CellOffset(column, row)] = static_cast<std::uint8_t>('a' + row - 1);
    SetWindow(11, 21, 15, 22);
    TextAttr = 0x1E;
    GotoXY(4, 2);
    WriteText("12345");  // 4 and 5 end row 22, 345 wraps below it and scrolls

    EXPECT_EQ(RowChars(21, 10, 16), "uvvv12u");
    EXPECT_EQ(RowChars(22, 10, 16), "v345  v");
    EXPECT_EQ(RowAttrs(22, 11, 15), Attrs(5, 0x1E));
    EXPECT_EQ(RowChars(20), std::string(80, 't'));
    EXPECT_EQ(RowChars(23), std::string(80, 'w'));
    EXPECT_EQ(WhereX(), 4);
    EXPECT_EQ(WhereY(), 2);
}

TEST_F(Console, ControlCharactersMoveTheCursorInsteadOfBeingDrawn) {
    SetWindow(11, 1, 20, 3);
    WriteText("abc\b\bX");
    EXPECT_EQ(RowChars(1, 11, 14), "aXc ");
    WriteText("\r\r\b");
    EXPECT_EQ(WhereX(), 1);  // 8 stops at the window's left edge
    WriteText("\n\n\nZ\a");
    EXPECT_EQ(RowChars(3, 11, 12), "Z ");
    EXPECT_EQ(RowChars(2, 11, 14), "    ");  // the three rows scrolled once
    EXPECT_EQ(RowChars(1, 11, 14), "    ");
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(WhereX(), 2);
}

TEST_F(Console, WriteGlyphsDrawsControlBytesAsCells) {
    SetWindow(11, 1, 13, 2);
    WriteGlyphs(std::string_view("\r\n\b\a", 4));
    EXPECT_EQ(RowChars(1, 11, 13), "\r\n\b");
    EXPECT_EQ(RowChars(2, 11, 11), "\a");
    EXPECT_EQ(Keys.Bells, 0);
    EXPECT_EQ(WhereX(), 2);
    EXPECT_EQ(WhereY(), 2);
}

TEST_F(Console, WriteLineEndsWithCarriageReturnAndLineFeed) {
    GotoXY(5, 3);
    WriteLine("ok");
    EXPECT_EQ(RowChars(3, 5, 6), "ok");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 4);
    WriteNumber(65535);
    WriteNumber(0);
    EXPECT_EQ(RowChars(4, 1, 7), "655350 ");
}

TEST_F(Console, ClearingFillsTheWindowInTheCurrentAttribute) {
    SetWindow(10, 4, 69, 18);
    TextAttr = 0x78;
    GotoXY(30, 5);  // column 39, row 8 of the screen
    WriteText("xyz");
    GotoXY(31, 5);
    ClearToEol();
    EXPECT_EQ(RowChars(8, 38, 42), " x   ");
    EXPECT_EQ(RowAttrs(8, 69, 70), (std::vector<Attr>{0x78, 0x07}));
    EXPECT_EQ(WhereX(), 31);

    TextAttr = 0x1F;
    ClearScreen();
    EXPECT_EQ(RowAttrs(4), AttrRuns({{9, 0x07}, {60, 0x1F}, {11, 0x07}}));
    EXPECT_EQ(RowAttrs(18), AttrRuns({{9, 0x07}, {60, 0x1F}, {11, 0x07}}));
    EXPECT_EQ(RowAttrs(19), Attrs(80, 0x07));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
}

TEST_F(Console, TextColoursSetTheirBitsAndForegroundClearsBlink) {
    struct Case {
        Attr Before;
        int Foreground, Background;
        Attr After;
    };
    const Case cases[] = {
        {0x87, 14, -1, 0x0E}, {0xF0, 15, -1, 0x7F}, {0x0E, -1, 1, 0x1E}, {0x8E, -1, 7, 0xFE}, {0x7F, -1, 0, 0x0F},
    };
    for (const Case& c : cases) {
        TextAttr = c.Before;
        if (c.Foreground >= 0) SetTextColor(c.Foreground);
        if (c.Background >= 0) SetTextBackground(c.Background);
        EXPECT_EQ(TextAttr, c.After) << int(c.Before);
    }
}

TEST_F(Console, AKeyWithoutACharacterComesAsZeroThenItsScanCode) {
    Keys.Type("a");
    Keys.Extended(Scan::F10);
    Keys.Key(13);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());  // the scan code waits
    EXPECT_EQ(ReadKey(), 0x44);
    EXPECT_EQ(ReadKey(), 13);
    EXPECT_FALSE(KeyPressed());
    EXPECT_THROW(ReadKey(), ScriptEnded);
}

// A paste and a mouse event keep their place among the keys; the code each
// comes as says where its data is, until the next of its kind.
TEST_F(Console, PastesAndMouseEventsComeAsKeysWithTheirDataBeside) {
    Keys.Type("a");
    Keys.Paste("two\rlines");
    Keys.Mouse({MouseEvent::Action::Press, 1, 12, 18});
    Keys.Type("b");
    Keys.Paste("again");
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), Scan::Paste);
    EXPECT_EQ(TakenPaste(), "two\rlines");
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), Scan::Mouse);
    EXPECT_EQ(TakenMouse(), (MouseEvent{MouseEvent::Action::Press, 1, 12, 18, 1}));
    EXPECT_EQ(TakenPaste(), "two\rlines");
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), Scan::Paste);
    EXPECT_EQ(TakenPaste(), "again");
    EXPECT_EQ(TakenMouse().Column, 12);
}

// A second press of the button on the cell soon after the first is a
// double click; a third starts anew, and so does a press too late, on
// another cell or of another button.
TEST_F(Console, APressSoonAfterAnotherOnItsCellIsADoubleClick) {
    struct Press {
        int Button, Column, Row, AfterMs, Clicks;
    };
    const Press presses[] = {
        {1, 5, 6, 0, 1},   {1, 5, 6, 150, 2}, {1, 5, 6, 100, 1}, {1, 5, 6, 500, 1},
        {1, 6, 6, 100, 1}, {3, 6, 6, 100, 1}, {3, 6, 6, 400, 2},
    };
    for (const Press& p : presses) {
        Keys.During([this, ms = p.AfterMs] { Keys.Now += ms; });
        Keys.Mouse({MouseEvent::Action::Press, p.Button, p.Column, p.Row});
        // The release between does not count.
        Keys.Mouse({MouseEvent::Action::Release, p.Button, p.Column, p.Row});
    }
    for (const Press& p : presses) {
        WaitForKey(-1);
        ASSERT_EQ(ReadKey(), 0);
        ASSERT_EQ(ReadKey(), Scan::Mouse);
        EXPECT_EQ(TakenMouse().Clicks, p.Clicks) << "press at " << p.Column << " after " << p.AfterMs << " ms";
        ReadKey();
        ReadKey();
        EXPECT_EQ(TakenMouse().What, MouseEvent::Action::Release);
    }
}

// In a larger display the PC's screen stands in the middle, the margins
// blank in light grey, and the note under it where there is a row for it.
TEST_F(Console, APcScreenStandsInTheMiddleOfALargerDisplayWithItsNote) {
    struct Case {
        int Columns, Rows;
        bool Note;
    };
    for (Case c : {Case{80, 25, false}, Case{81, 25, false}, Case{80, 26, true}, Case{120, 40, true}}) {
        SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
        Keys.Display = {c.Columns, c.Rows};
        StartConsole(Keys);
        EXPECT_EQ(DisplaySize(), (ScreenSize{c.Columns, c.Rows}));
        EXPECT_EQ(ConsoleSize(), ScreenSize{});
        TextAttr = 0x1E;
        GotoXY(79, 25);  // the last cell would scroll the screen
        WriteGlyphs(std::string_view("X"));
        GotoXY(1, 1);
        WriteGlyphs(std::string_view("A"));
        SetMarginNote("L: all nodes", 0x07);
        FlushConsole();
        const int left = (c.Columns - 80) / 2, top = (c.Rows - 25) / 2;
        EXPECT_EQ(Keys.LastShown.Columns, c.Columns);
        EXPECT_EQ(Keys.LastShown.Rows, c.Rows);
        EXPECT_EQ(ShownChars(Keys, top + 1, left + 1, left + 1), "A");
        EXPECT_EQ(ShownChars(Keys, top + 25, left + 79, left + 79), "X");
        EXPECT_EQ(Keys.LastShown.CursorX, left + 2);
        EXPECT_EQ(Keys.LastShown.CursorY, top + 1);
        if (c.Note) {
            EXPECT_EQ(ShownChars(Keys, top + 26, left + 35, left + 46), "L: all nodes");
        }
        if (left > 0) {
            EXPECT_EQ(ShownChars(Keys, top + 1, 1, left), std::string(static_cast<std::size_t>(left), ' '));
        }
        EXPECT_EQ(Keys.ShownCells[CellOffset(79, 25)], 'X');
    }
}

// The canvas is the display's size and every operation draws on it; the
// PC's screen, taken again, shows the canvas's middle, with its own window
// and cursor back.
TEST_F(Console, TheCanvasIsTheDisplaysSizeAndThePcScreenItsMiddle) {
    Keys.Display = {120, 40};
    StartConsole(Keys);
    SetWindow(10, 3, 70, 19);
    GotoXY(5, 6);
    SetScreenFit(ScreenFit::Display);
    EXPECT_EQ(ConsoleSize(), (ScreenSize{120, 40}));
    EXPECT_EQ(GetWindow(), (WindowRect{1, 1, 120, 40}));
    TextAttr = 0x70;
    ClearScreen();
    GotoXY(110, 38);
    WriteGlyphs(std::string_view("far"));
    SetWindow(100, 30, 120, 40);
    GotoXY(21, 11);
    WriteText("x");  // the last cell: the window scrolls
    EXPECT_EQ(RowChars(37, 110, 112), "far");
    FlushConsole();
    EXPECT_EQ(Keys.LastShown.Columns, 120);
    EXPECT_EQ(ShownChars(Keys, 37, 110, 112), "far");

    GotoXY(1, 1);
    SetWindow(1, 1, 120, 40);
    GotoXY(21, 8);  // column 21 of the canvas is the PC's column 1 (a margin of 20)
    WriteGlyphs(std::string_view("middle"));
    SetScreenFit(ScreenFit::Pc);
    EXPECT_EQ(ConsoleSize(), ScreenSize{});
    EXPECT_EQ(RowChars(1, 1, 6), "middle");  // rows 8 to 32 of the canvas are the PC's
    EXPECT_EQ(GetWindow(), (WindowRect{10, 3, 70, 19}));
    EXPECT_EQ(WhereX(), 5);
    EXPECT_EQ(WhereY(), 6);
    SetScreenFit(ScreenFit::Display);
    EXPECT_EQ(RowChars(37, 110, 112), "far");
    EXPECT_EQ(WhereX(), 27);
}

// A display that takes another size ends a wait with Resized: the canvas
// takes it, blank, for the screen to draw anew; the PC's screen keeps its
// cells and stands in the new display's middle.
TEST_F(Console, ADisplayOfAnotherSizeEndsAWaitAndTheCanvasFollows) {
    Keys.Display = {120, 40};
    StartConsole(Keys);
    SetScreenFit(ScreenFit::Display);
    GotoXY(100, 30);
    WriteGlyphs(std::string_view("x"));
    Keys.Resize(90, 30);
    Keys.Type("k");
    EXPECT_EQ(WaitForKeyOrEvent(-1, -1), WaitResult::Resized);
    EXPECT_EQ(ConsoleSize(), (ScreenSize{90, 30}));
    EXPECT_EQ(GetWindow(), (WindowRect{1, 1, 90, 30}));
    EXPECT_EQ(RowChars(30, 1, 90), std::string(90, ' '));
    EXPECT_EQ(ReadKey(), 'k');

    SetScreenFit(ScreenFit::Pc);
    GotoXY(1, 1);
    WriteGlyphs(std::string_view("pc"));
    Keys.Resize(80, 25);
    Keys.Type("j");
    EXPECT_EQ(ReadKey(), 'j');  // a key read waits on
    FlushConsole();
    EXPECT_EQ(Keys.LastShown.Columns, 80);
    EXPECT_EQ(ShownChars(Keys, 1, 1, 2), "pc");
}

// A mouse event comes on the cells of the screen drawn on: in the PC's
// screen's margins there is none.
TEST_F(Console, MouseEventsComeOnTheCellsOfTheScreenDrawnOn) {
    using A = MouseEvent::Action;
    Keys.Display = {100, 31};
    StartConsole(Keys);
    Keys.Mouse({A::Press, 1, 5, 5});    // the margin
    Keys.Mouse({A::Press, 1, 11, 4});   // the PC's first cell
    Keys.Mouse({A::Press, 1, 90, 28});  // its last
    Keys.Mouse({A::Press, 1, 91, 28});  // the margin
    Keys.Mouse({A::Press, 1, 100, 31});
    for (std::pair<int, int> cell : {std::pair{1, 1}, std::pair{80, 25}}) {
        ASSERT_EQ(ReadKey(), 0);
        ASSERT_EQ(ReadKey(), Scan::Mouse);
        EXPECT_EQ(TakenMouse().Column, cell.first);
        EXPECT_EQ(TakenMouse().Row, cell.second);
    }
    EXPECT_FALSE(KeyPressed());
    SetScreenFit(ScreenFit::Display);
    Keys.Mouse({A::Press, 1, 100, 31});
    ASSERT_EQ(ReadKey(), 0);
    ASSERT_EQ(ReadKey(), Scan::Mouse);
    EXPECT_EQ(TakenMouse().Column, 100);
    EXPECT_EQ(TakenMouse().Row, 31);
}

TEST_F(Console, WaitingShowsTheScreenAndDelayRunsOnTheVirtualClock) {
    WriteText("hello");
    int shows = Keys.Shows;
    Delay(950);
    Delay(200);
    EXPECT_EQ(Keys.Sleeps, (std::vector<int>{950, 200}));
    EXPECT_EQ(Keys.Now, 1150);
    EXPECT_GT(Keys.Shows, shows);
    EXPECT_EQ(Keys.LastShown.CursorX, 6);

    Keys.Pause(3);
    Keys.Type("k");
    EXPECT_FALSE(WaitForKey(40));
    EXPECT_FALSE(WaitForKey(40));
    EXPECT_TRUE(WaitForKey(40));
    EXPECT_EQ(Keys.Now, 1150 + 120);
    EXPECT_EQ(ReadKey(), 'k');
}

// A wait that also watches a descriptor: a key first, then the descriptor,
// which ends the wait without time passing; nothing is taken from either.
TEST_F(Console, AWaitForAKeyOrAnEventTellsWhichCame) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    char byte = 'x';
    Keys.Pause();
    Keys.During([&] { ASSERT_EQ(::write(pipe_ends[1], &byte, 1), 1); });
    Keys.Pause();
    Keys.Type("k");
    EXPECT_EQ(WaitForKeyOrEvent(1000, pipe_ends[0]), WaitResult::TimedOut);
    EXPECT_EQ(Keys.Now, 1000);
    EXPECT_EQ(WaitForKeyOrEvent(1000, pipe_ends[0]), WaitResult::Event);
    EXPECT_EQ(Keys.Now, 1000);
    EXPECT_EQ(WaitForKeyOrEvent(1000, pipe_ends[0]), WaitResult::Event);  // nothing was read from it
    ASSERT_EQ(::read(pipe_ends[0], &byte, 1), 1);
    EXPECT_EQ(WaitForKeyOrEvent(1000, pipe_ends[0]), WaitResult::Key);
    // A key waiting comes first.
    ASSERT_EQ(::write(pipe_ends[1], &byte, 1), 1);
    EXPECT_EQ(WaitForKeyOrEvent(-1, pipe_ends[0]), WaitResult::Key);
    EXPECT_EQ(ReadKey(), 'k');
    EXPECT_EQ(WaitForKeyOrEvent(-1, pipe_ends[0]), WaitResult::Event);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// The watch of a file while code that knows nothing of it waits: each
// wake of the descriptor runs the routine and the wait goes on until the
// key, which runs the other routine once as it is taken.
TEST_F(Console, AWaitWatchRunsWhileAKeyReadWaitsAndWhenTheKeyIsTaken) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK), 0);
    char byte = 'x';
    std::vector<std::string> seen;
    // Run on any wake; something to take only when the descriptor woke it.
    SetWaitWatch({pipe_ends[0], -1,
                  [&] {
                      if (::read(pipe_ends[0], &byte, 1) == 1) seen.push_back("changed at " + std::to_string(Keys.Now));
                  },
                  [&] { seen.push_back("key"); }});
    auto write_meanwhile = [&] {
        Keys.During([&] { ASSERT_EQ(::write(pipe_ends[1], &byte, 1), 1); });
        Keys.Pause();  // a key due at once would come first
    };
    write_meanwhile();
    write_meanwhile();
    Keys.Extended(Scan::F10);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), Scan::F10);  // the scan code is no key of its own
    EXPECT_EQ(seen, (std::vector<std::string>{"changed at 0", "changed at 0", "key"}));
    EXPECT_EQ(Keys.TimedWaits, 0);

    // A wait for ever goes on after the routine; a timed one may end early.
    seen.clear();
    write_meanwhile();
    Keys.Type("k");
    EXPECT_TRUE(WaitForKey(-1));
    EXPECT_EQ(seen, std::vector<std::string>{"changed at 0"});
    EXPECT_EQ(ReadKey(), 'k');
    write_meanwhile();
    Keys.Type("j");
    EXPECT_FALSE(WaitForKey(500));
    EXPECT_TRUE(WaitForKey(500));
    EXPECT_EQ(ReadKey(), 'j');

    // Polling: the routine runs each PollMs, on the virtual clock.
    seen.clear();
    const std::int64_t start = Keys.Now;
    SetWaitWatch({-1, 1000, [&] { seen.push_back("after " + std::to_string(Keys.Now - start)); }, nullptr});
    Keys.Pause(3);  // the third wait ends with the key
    Keys.Type("p");
    EXPECT_EQ(ReadKey(), 'p');
    EXPECT_EQ(seen, (std::vector<std::string>{"after 1000", "after 2000"}));
    // A wait that watches a descriptor of its own leaves the watch alone.
    SetWaitWatch({pipe_ends[0], -1, [&] { seen.push_back("not this"); }, nullptr});
    ASSERT_EQ(::write(pipe_ends[1], &byte, 1), 1);
    int own[2];
    ASSERT_EQ(::pipe(own), 0);
    Keys.Pause();
    EXPECT_EQ(WaitForKeyOrEvent(300, own[0]), WaitResult::TimedOut);
    EXPECT_EQ(seen.size(), 2u);
    SetWaitWatch({});
    Keys.Type("q");
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_EQ(seen.size(), 2u);
    for (int fd : {pipe_ends[0], pipe_ends[1], own[0], own[1]}) ::close(fd);
}

TEST_F(Console, CtrlBreakWritesCaretCAndEndsTheRunWith255) {
    GotoXY(1, 10);
    Keys.Type("a");
    Keys.Break();
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(HaltCode([] { GotoXY(1, 1); }), 255);
    EXPECT_EQ(RowChars(10, 1, 3), "^C ");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 11);
}

TEST_F(Console, CtrlBreakEndsABlockingKeyRead) {
    Keys.Break();
    EXPECT_EQ(HaltCode([] { ReadKey(); }), 255);
}

TEST_F(Console, SetTextModeResetsWindowAttributeAndCells) {
    SetWindow(10, 4, 69, 18);
    TextAttr = 0x1E;
    WriteText("x");
    SetTextMode(ModeMono);
    EXPECT_EQ(LastMode, ModeMono);
    EXPECT_EQ(GetWindow(), (WindowRect{1, 1, 80, 25}));
    EXPECT_EQ(TextAttr, 0x07);
    EXPECT_EQ(CharAt(10, 4), ' ');
}

TEST_F(Console, CursorShapeIsKeptAsGiven) {
    EXPECT_EQ(GetConsoleCursorShape(), (CursorShape{6, 7}));
    SetConsoleCursorShape({0x20, 0});
    EXPECT_EQ(GetConsoleCursorShape(), (CursorShape{0x20, 0}));
    FlushConsole();
    EXPECT_EQ(Keys.LastShown.Shape, (CursorShape{0x20, 0}));
}

}  // namespace

}  // namespace quill
