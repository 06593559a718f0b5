// Direct drawing into the cells, frames, and whole-screen save and restore.
#include <gtest/gtest.h>

#include <string>

#include "runtime/memory.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using Drawing = ConsoleTest;
using Saving = ConsoleTest;

// Every cell different, so a misplaced copy shows.
void FillPattern(std::uint8_t salt) {
    ScreenBuffer& cells = Screen();
    // The cast keeps the low byte: with salt 3, byte 0 is 3, byte 1 is 10 and byte 37 is 262,
    // stored as 6. Two different salts give a different value at every byte, so a second fill
    // leaves nothing of the first.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7 + salt);
}

// The console's state apart from the cells, which the tests compare separately. Drawing must leave
// it as it was, and RestoreScreen must bring it back.
struct ConsoleState {
    WindowRect Window;
    int X, Y;
    CursorShape Shape;
    Attr Attribute;
    // The defaulted comparison takes in every field, so one added here is checked by all the
    // tests, provided that Current fills it too.
    friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};

ConsoleState Current() { return {GetWindow(), WhereX(), WhereY(), GetCursorShape(), TextAttr}; }

// n must not be negative: the cast would turn -1 into a huge length and the string constructor
// would throw.
std::string Repeat(int n, char ch) { return std::string(static_cast<std::size_t>(n), ch); }

TEST_F(Drawing, PutTextRunsOnIntoTheNextRowAndLeavesTheConsoleAlone) {
    SetWindow(20, 10, 40, 15);
    GotoXY(3, 2);
    TextAttr = 0x1E;
    const ConsoleState before = Current();

    // The row comes before the column. Columns 79 and 80 take "ab", and "cd" goes on at column 1
    // of row 5, not at the window's left edge. The attribute is the one passed in, not TextAttr.
    PutText("abcd", 4, 79, 0x4F);
    PutText("win", 1, 1, 0x2A);  // outside the window
    PutText("", 2, 5, 0x11);

    EXPECT_EQ(RowChars(4, 77, 80), "  ab");
    EXPECT_EQ(RowAttrs(4, 77, 80), AttrRuns({{2, 0x07}, {2, 0x4F}}));
    EXPECT_EQ(RowChars(5, 1, 4), "cd  ");
    EXPECT_EQ(RowAttrs(5, 1, 4), AttrRuns({{2, 0x4F}, {2, 0x07}}));
    EXPECT_EQ(RowChars(1, 1, 4), "win ");
    EXPECT_EQ(RowAttrs(1, 1, 4), AttrRuns({{3, 0x2A}, {1, 0x07}}));
    EXPECT_EQ(RowChars(2), Repeat(80, ' '));
    EXPECT_EQ(RowAttrs(2), Attrs(80, 0x07));
    EXPECT_EQ(Current(), before);
}

TEST_F(Drawing, PutTextStopsAtTheEndOfTheBuffer) {
    FillPattern(3);
    ScreenBuffer expected = Screen();
    const ConsoleState before = Current();
    PutText("abcdef", 25, 79, 0x70);
    // CellOffset takes the column first, the other way round from PutText, and gives the
    // character's byte; the attribute follows it. Only two cells are left from column 79 of the
    // last row, so "cdef" is dropped. Comparing the whole buffer also shows a write that wrapped
    // to the top.
    expected[CellOffset(79, 25)] = 'a';
    expected[CellOffset(79, 25) + 1] = 0x70;
    expected[CellOffset(80, 25)] = 'b';
    expected[CellOffset(80, 25) + 1] = 0x70;
    EXPECT_EQ(Screen(), expected);
    EXPECT_EQ(Current(), before);
}

TEST_F(Drawing, FrameOfTheEditWindow) {
    // With an 'x' in every cell, a frame that cleared its inside or wrote beyond its border would
    // show.
    for (int row = 1; row <= 25; ++row) PutText(Text(80, 'x'), row, 1, 0x07);
    TextAttr = 0x1E;
    const ConsoleState before = Current();
    // The corners are given as column, row, column, row. Columns 9 to 70 are 62 cells: two corners
    // and 60 edge characters, with 8 cells of the row left before the frame and 10 after it.
    DrawFrame(9, 3, 70, 19, 0x70);

    const std::string top = "\xD5" + Repeat(60, '\xCD') + "\xB8";
    const std::string bottom = "\xD4" + Repeat(60, '\xCD') + "\xBE";
    EXPECT_EQ(RowChars(2), Repeat(80, 'x'));
    EXPECT_EQ(RowChars(3), Repeat(8, 'x') + top + Repeat(10, 'x'));
    EXPECT_EQ(RowAttrs(3), AttrRuns({{8, 0x07}, {62, 0x70}, {10, 0x07}}));
    for (int row = 4; row <= 18; ++row) {
        EXPECT_EQ(RowChars(row), Repeat(8, 'x') + "\xB3" + Repeat(60, 'x') + "\xB3" + Repeat(10, 'x')) << row;
        EXPECT_EQ(RowAttrs(row), AttrRuns({{8, 0x07}, {1, 0x70}, {60, 0x07}, {1, 0x70}, {10, 0x07}})) << row;
    }
    EXPECT_EQ(RowChars(19), Repeat(8, 'x') + bottom + Repeat(10, 'x'));
    EXPECT_EQ(RowAttrs(19), AttrRuns({{8, 0x07}, {62, 0x70}, {10, 0x07}}));
    EXPECT_EQ(RowChars(20), Repeat(80, 'x'));
    EXPECT_EQ(Current(), before);
}

TEST_F(Drawing, NarrowFramesHaveNoEdges) {
    // Two columns wide, so the corners touch and there is no room for a horizontal edge.
    DrawFrame(5, 2, 6, 6, 0x1E);
    EXPECT_EQ(RowChars(2, 4, 7), " \xD5\xB8 ");
    EXPECT_EQ(RowChars(4, 4, 7), " \xB3\xB3 ");
    EXPECT_EQ(RowChars(6, 4, 7), " \xD4\xBE ");

    // Two rows high, so the top and bottom lines meet without a side between them. The blank rows
    // 9 and 12 show that no side is drawn outside the frame either.
    DrawFrame(10, 10, 14, 11, 0x1E);
    EXPECT_EQ(RowChars(9, 10, 14), "     ");
    EXPECT_EQ(RowChars(10, 9, 15), " \xD5\xCD\xCD\xCD\xB8 ");
    EXPECT_EQ(RowChars(11, 9, 15), " \xD4\xCD\xCD\xCD\xBE ");
    EXPECT_EQ(RowChars(12, 10, 14), "     ");
}

TEST_F(Saving, RestorePutsBackCellsWindowCursorShapeAndAttribute) {
    FillPattern(1);
    SetWindow(5, 3, 60, 20);
    GotoXY(7, 4);
    SetCursorShape({2, 8});
    TextAttr = 0x1E;
    const ScreenBuffer cells = Screen();
    const ConsoleState before = Current();
    // Read before the save, so that the copy's cost and its return can both be measured against
    // it.
    const std::int64_t free_before = FreeMemory();

    SavedScreen saved;
    ASSERT_TRUE(SaveScreen(saved));
    // 80 columns by 25 rows at two bytes a cell.
    EXPECT_EQ(FreeMemory(), free_before - 4000);

    // Everything the record holds is changed before the restore, so a part that was not put back
    // cannot pass by chance.
    FillPattern(99);
    SetWindow(1, 1, 80, 25);
    GotoXY(40, 12);
    SetHiddenCursor();
    TextAttr = 0x4F;
    ClearScreen();

    RestoreScreen(saved);
    EXPECT_EQ(Screen(), cells);
    EXPECT_EQ(Current(), before);
    EXPECT_FALSE(saved.Copy);
    EXPECT_EQ(FreeMemory(), free_before);

    // Empty again, so it can take the next save.
    EXPECT_TRUE(SaveScreen(saved));
    // The second save took memory again, and this gives it back.
    RestoreScreen(saved);
}

// On the canvas as large as the display, the canvas is what is saved, at
// its size from the budget; one that has taken another size since is left
// to its screen to draw anew.
TEST_F(Saving, OnTheCanvasTheCanvasIsSavedAndPutBack) {
    // The size has to be set before StartConsole, and the fit chosen after it, for the canvas to
    // be 100 by 30.
    Keys.Display = {100, 30};
    StartConsole(Keys);
    SetScreenFit(ScreenFit::Display);
    // The text ends in the canvas's last cell, column 100 of row 30, so a copy of only 80 by 25
    // cells would miss it.
    PutText("kept", 30, 97, 0x1E);
    const std::int64_t free_before = FreeMemory();
    SavedScreen saved;
    ASSERT_TRUE(SaveScreen(saved));
    EXPECT_EQ(FreeMemory(), free_before - 100 * 30 * 2);
    PutText("gone", 30, 97, 0x4F);
    RestoreScreen(saved);
    EXPECT_EQ(RowChars(30, 97, 100), "kept");
    EXPECT_EQ(AttrAt(100, 30), 0x1E);
    EXPECT_EQ(FreeMemory(), free_before);

    ASSERT_TRUE(SaveScreen(saved));
    Keys.Resize(90, 30);
    Keys.Type("k");
    // The new size is reported here, ahead of the waiting "k". The saved copy is then for 100 by
    // 30 and the canvas is 90 by 30, so the restore must leave "new" alone and still give the
    // memory back.
    EXPECT_EQ(WaitForKeyOrEvent(-1, -1), WaitResult::Resized);
    PutText("new", 1, 1, 0x07);
    RestoreScreen(saved);
    EXPECT_EQ(RowChars(1, 1, 3), "new");
    EXPECT_EQ(FreeMemory(), free_before);
    // Takes the "k" that the wait left in the queue.
    ReadKey();
}

TEST_F(Saving, ASecondSaveKeepsTheFirstCopy) {
    FillPattern(1);
    const ScreenBuffer first = Screen();
    SavedScreen saved;
    ASSERT_TRUE(SaveScreen(saved));
    FillPattern(2);
    const std::int64_t free_between = FreeMemory();
    // A record that already holds a copy refuses another save and takes no memory for it, so the
    // restore below brings back the first pattern, not the second.
    EXPECT_FALSE(SaveScreen(saved));
    EXPECT_EQ(FreeMemory(), free_between);
    RestoreScreen(saved);
    EXPECT_EQ(Screen(), first);
}

TEST_F(Saving, RefusedWhenTheLargestBlockIsNotAboveFourThousand) {
    struct Case {
        std::int64_t Free;
        bool Saves;
    };
    // The limit is strict: 4000 free bytes are refused although the copy is just that size, while
    // 4001 are enough and leave 1.
    for (const Case& c : {Case{0, false}, Case{4000, false}, Case{4001, true}}) {
        FreeMemoryScope scope(c.Free);
        SavedScreen saved;
        EXPECT_EQ(SaveScreen(saved), c.Saves) << c.Free;
        EXPECT_EQ(saved.Copy != nullptr, c.Saves);
        EXPECT_EQ(FreeMemory(), c.Saves ? c.Free - 4000 : c.Free);
        // Runs after a refused save too, where the record is empty and the free memory must stay
        // as it was.
        RestoreScreen(saved);
        EXPECT_EQ(FreeMemory(), c.Free);
    }
}

TEST_F(Saving, RestoreOfAnEmptyRecordChangesNothing) {
    FillPattern(5);
    // None of this state is left to chance: each value is set by hand, so that a restore from the
    // record's empty fields would be noticed.
    SetWindow(10, 5, 30, 15);
    GotoXY(4, 3);
    SetCursorShape({0, 7});
    TextAttr = 0x5A;
    const ScreenBuffer cells = Screen();
    const ConsoleState before = Current();
    const std::int64_t free_before = FreeMemory();

    SavedScreen never_saved;
    RestoreScreen(never_saved);
    EXPECT_EQ(Screen(), cells);
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(FreeMemory(), free_before);
}

}  // namespace

}  // namespace quill
