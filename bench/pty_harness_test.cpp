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
    ScreenShot shot;
    shot.Columns = 4;
    shot.Cells.assign(8, CellLook{});
    return shot;
}

struct Put {
    int Column, Row;
    char32_t Char;
    int Fg = -1;
};

ScreenShot With(std::initializer_list<Put> puts) {
    ScreenShot shot = Blank();
    for (const Put& put : puts) {
        CellLook& cell = shot.Cells[static_cast<std::size_t>((put.Row - 1) * 4 + put.Column - 1)];
        cell.Char = put.Char;
        cell.Fg = put.Fg;
    }
    return shot;
}

TEST(ChangeBetween, CountsTheCellsAndACursorAddressForEachRunOfThem) {
    const struct {
        const char* Name;
        ScreenShot After;
        long Cells, PlainBytes;
    } cases[] = {
        {"nothing changed", Blank(), 0, 0},
        {"one run of two cells: ESC[1;2H and two bytes", With({{2, 1, U'a'}, {3, 1, U'b'}}), 2, 6 + 2},
        {"two runs in a row", With({{1, 1, U'a'}, {3, 1, U'b'}}), 2, 6 + 1 + 6 + 1},
        {"a run ends with its row", With({{4, 1, U'a'}, {1, 2, U'b'}}), 2, 6 + 1 + 6 + 1},
        {"a box-drawing character is three bytes", With({{1, 1, U'│'}}), 1, 6 + 3},
        {"a colour alone changes a cell, written as its blank", With({{1, 2, U' ', 4}}), 1, 6 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Change change = ChangeBetween(Blank(), c.After);
        EXPECT_EQ(change.Cells, c.Cells);
        EXPECT_EQ(change.PlainBytes, c.PlainBytes);
    }
}

TEST(ChangeBetween, AddressesCountTheirDigits) {
    ScreenShot before, after;
    before.Columns = after.Columns = 80;
    before.Cells.assign(25 * 80, CellLook{});
    after.Cells = before.Cells;
    after.Cells[24 * 80 + 79].Char = U'x';  // row 25, column 80
    EXPECT_EQ(ChangeBetween(before, after).PlainBytes, static_cast<long>(std::string("\033[25;80H").size()) + 1);
}

TEST(Percentile, TakesTheNearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(Percentile(hundred, 50), 50);
    EXPECT_EQ(Percentile(hundred, 99), 99);
    EXPECT_EQ(Percentile(hundred, 100), 100);
    EXPECT_EQ(Percentile({7, 3, 5}, 50), 5);
    EXPECT_EQ(Percentile({4}, 99), 4);
    EXPECT_FALSE(Percentile({}, 50));
    EXPECT_EQ(Mean({1, 2, 6}), 3);
    EXPECT_FALSE(Mean({}));
}

}  // namespace

}  // namespace quill
