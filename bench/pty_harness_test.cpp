// What the harness counts: the changed cells and what writing them takes,
// and the percentiles the table reports.
#include "bench/pty_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {

namespace {

// A screen of 2 rows of 4 columns, all blank.
ScreenShot Blank() {
    // Columns must be set along with the cells: at the default of 80, ChangeBetween would take all
    // eight for a single row.
    ScreenShot shot;
    shot.Columns = 4;
    shot.Cells.assign(8, ShownCell{});
    return shot;
}

// Column and Row count from 1. The members after Char have defaults, so a case names colours and
// underline only where they matter.
struct Put {
    int Column, Row;
    char32_t Char;
    int Fg = -1, Bg = -1;
    bool Underline = false;
};

// The cell is found as in TakeShot: column 1 of row 2 is index 4. Positions are not checked, so a
// case must stay within 4 by 2.
ScreenShot With(std::initializer_list<Put> puts) {
    ScreenShot shot = Blank();
    for (const Put& put : puts) {
        ShownCell& cell = shot.Cells[static_cast<std::size_t>((put.Row - 1) * 4 + put.Column - 1)];
        cell.Char = put.Char;
        cell.Fg = put.Fg;
        cell.Bg = put.Bg;
        cell.Underline = put.Underline;
    }
    return shot;
}

TEST(ChangeBetween, CountsTheCellsThatLookChangedAndTheBytesToWriteThem) {
    // PlainBytes is written as a sum in the order of the bytes: 6 for a cursor address, then the
    // characters, and 1 for a cell written over. In "a run ends with its row" the two cells are
    // neighbours in the vector, yet the second needs an address of its own.
    const struct {
        const char* Name;
        ScreenShot Before, After;
        long Cells, PlainBytes;
    } cases[] = {
        {"nothing changed", Blank(), Blank(), 0, 0},
        {"one run of two cells: ESC[1;2H and two bytes", Blank(), With({{2, 1, U'a'}, {3, 1, U'b'}}), 2, 6 + 2},
        {"a cell left alone between two is written over", Blank(), With({{1, 1, U'a'}, {3, 1, U'b'}}), 2,
         6 + 1 + 1 + 1},
        {"a run ends with its row", Blank(), With({{4, 1, U'a'}, {1, 2, U'b'}}), 2, 6 + 1 + 6 + 1},
        {"a box-drawing character is three bytes", Blank(), With({{1, 1, U'│'}}), 1, 6 + 3},
        {"a background alone changes a blank", Blank(), With({{1, 2, U' ', -1, 4}}), 1, 6 + 1},
        {"a foreground alone changes a character", With({{1, 2, U'a'}}), With({{1, 2, U'a', 4}}), 1, 6 + 1},
        {"a blank's foreground does not show", Blank(), With({{1, 2, U' ', 4}}), 0, 0},
        {"unless it is underlined", Blank(), With({{1, 2, U' ', 4, -1, true}}), 1, 6 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Change change = ChangeBetween(c.Before, c.After);
        EXPECT_EQ(change.Cells, c.Cells);
        EXPECT_EQ(change.PlainBytes, c.PlainBytes);
        // The cursor is the same in both screens, so the cells alone decide, and SameScreen must
        // agree with a count of 0.
        EXPECT_EQ(SameScreen(c.Before, c.After), c.Cells == 0);
    }
}

// On a screen of 80 x 25: what a cursor address costs and where it pays.
TEST(ChangeBetween, TakesACursorAddressWhereItIsShorterThanTheCellsLeftAlone) {
    // From column 1 to 8 lie six cells, 6 bytes against an address of 6, a tie; to column 9 lie
    // seven, so the address wins, and both cases come to 14. Column 42 has two digits, so its
    // address is 7 bytes.
    const struct {
        const char* Name;
        std::vector<std::pair<int, int>> Changed;  // column, row
        long PlainBytes;
    } cases[] = {
        {"the last cell", {{80, 25}}, 8 + 1},
        {"six cells apart: writing them over is as short as ESC[1;8H", {{1, 1}, {8, 1}}, 6 + 1 + 6 + 1},
        {"seven cells apart: the address is shorter", {{1, 1}, {9, 1}}, 6 + 1 + 6 + 1},
        {"forty apart", {{1, 1}, {42, 1}}, 6 + 1 + 7 + 1},
        {"on two rows", {{1, 1}, {1, 2}}, 6 + 1 + 6 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScreenShot before;
        // Filled to match the default width of 80 columns, with 25 rows.
        before.Cells.assign(25 * 80, ShownCell{});
        ScreenShot after = before;
        for (auto [column, row] : c.Changed) after.Cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)].Char = U'x';
        EXPECT_EQ(ChangeBetween(before, after).PlainBytes, c.PlainBytes);
    }
}

TEST(Percentile, TakesTheNearestRank) {
    // Filled from 100 down, so an answer taken without sorting would be wrong; once sorted, the
    // value at rank i is i itself.
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(Percentile(hundred, 50), 50);
    EXPECT_EQ(Percentile(hundred, 99), 99);
    EXPECT_EQ(Percentile(hundred, 100), 100);
    // Rank ceil(1.5) = 2 of 3, 5, 7.
    EXPECT_EQ(Percentile({7, 3, 5}, 50), 5);
    // Rank ceil(0.99) = 1, the only value there is.
    EXPECT_EQ(Percentile({4}, 99), 4);
    // No values must give no answer, which a table can tell from a measured 0.
    EXPECT_FALSE(Percentile({}, 50));
    EXPECT_EQ(Mean({1, 2, 6}), 3);
    EXPECT_FALSE(Mean({}));
}

}  // namespace

}  // namespace quill
