// The main screen as drawn, cell by cell against its layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "monitor/main_screen.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

// One row as it should look: characters and attributes side by side.
struct ExpectedRow {
    // One byte per screen cell; the Add overloads append equally to both members, so Attrs[i] is
    // the attribute of Chars[i].
    std::string Chars;
    std::vector<Attr> Attrs;

    ExpectedRow& Add(std::string_view chars, Attr attr) {
        Chars += chars;
        Attrs.insert(Attrs.end(), chars.size(), attr);
        return *this;
    }
    // Takes the code as an unsigned byte because the line-drawing characters lie above 0x7F, where
    // a plain char may be negative.
    ExpectedRow& Add(int count, std::uint8_t ch, Attr attr) { return Add(std::string(count, static_cast<char>(ch)), attr); }
    ExpectedRow& Add(const ExpectedRow& more) {
        Chars += more.Chars;
        Attrs.insert(Attrs.end(), more.Attrs.begin(), more.Attrs.end());
        return *this;
    }
};

constexpr Attr Untouched = 0x07;  // the cleared screen
constexpr Attr Margin = 0x0F;
// The high digit 7 is the light grey background and the low digit the foreground, so 0x74 is red
// on light grey.
constexpr Attr Black = 0x70, Blue = 0x71, Red = 0x74, DarkGrey = 0x78, LightBlue = 0x79, Yellow = 0x7E, White = 0x7F;

// Columns 9 to 70 of rows 3 to 20.
ExpectedRow Inner(int row) {
    const char* labels[] = {"Name........ ", "Handle...... ", "Baud........ ", "Location.... ",
                            "# Calls..... ", "Status...... ", "Wants Chat.. "};
    ExpectedRow r;
    // Each case must add up to 62 cells, or the row fails the length check in ExpectMainScreen.
    // Row 4, for example, is 1 + 18 + 19 + 23 + 1.
    switch (row) {
    case 3: return r.Add(1, 0xDA, Black).Add(60, 0xC4, Black).Add(1, 0xBF, White);
    case 4:
        return r.Add(1, 0xB3, Black).Add(18, ' ', Black).Add("QUILLOMATIC ver 2.0", Red).Add(23, ' ', Red).Add(1, 0xB3, White);
    case 5: return r.Add(1, 0xC3, Black).Add(60, 0xC4, Black).Add(1, 0xB4, White);
    case 6:
        return r.Add(1, 0xB3, Black).Add("  ", Black).Add("Node:", Blue).Add(18, ' ', Blue)
            .Add("\x19 Who's Online \x19", Yellow).Add(19, ' ', Yellow).Add(1, 0xB3, White);
    case 7:
    case 15:
        // The tee sits 15 cells in, at column 24, where the divider of rows 8 to 14 runs: 0xD1
        // branches down from row 7, 0xCF up from row 15.
        return r.Add(1, 0xC6, Black).Add(14, 0xCD, Black).Add(1, row == 7 ? 0xD1 : 0xCF, Black).Add(45, 0xCD, Black)
            .Add(1, 0xB5, White);
    case 16:
    case 17: return r.Add(1, 0xB3, Black).Add(60, ' ', Black).Add(1, 0xB3, White);
    case 18:
        // Each face: a space on green, the hot letter yellow, the rest dark
        // grey; the first face's space keeps the black of the row before it.
        return r.Add(1, 0xB3, Black).Add("  ", Black)
            .Add(" ", 0x20).Add("N", 0x2E).Add("ext  ", 0x28).Add(1, 0xDC, DarkGrey).Add(5, ' ', DarkGrey)
            .Add(" ", 0x28).Add("P", 0x2E).Add("revious ", 0x28).Add(1, 0xDC, DarkGrey).Add(4, ' ', DarkGrey)
            .Add(" ", 0x28).Add("S", 0x2E).Add("end Message ", 0x28).Add(1, 0xDC, DarkGrey).Add(4, ' ', DarkGrey)
            .Add(" ", 0x28).Add("Q", 0x2E).Add("uit  ", 0x28).Add(1, 0xDC, DarkGrey).Add(3, ' ', DarkGrey)
            .Add(1, 0xB3, White);
    case 19:
        // The button shadows. Each strip ends in the column of the 0xDC that follows its face in
        // row 18, such as column 19 for the first.
        return r.Add(1, 0xB3, Black).Add(3, ' ', Black).Add(7, 0xDF, DarkGrey).Add(6, ' ', DarkGrey)
            .Add(10, 0xDF, DarkGrey).Add(6, ' ', DarkGrey).Add(13, 0xDF, DarkGrey).Add(6, ' ', DarkGrey)
            .Add(6, 0xDF, DarkGrey).Add(3, ' ', DarkGrey).Add(1, 0xB3, White);
    case 20: return r.Add(1, 0xC0, DarkGrey).Add(60, 0xC4, White).Add(1, 0xD9, White);
    default:  // 8 to 14
        // Row 10 takes labels[2], the baud label. The labels are 13 characters each, which keeps
        // the divider in column 24.
        return r.Add(1, 0xB3, Black).Add(" ", Black).Add(labels[row - 8], LightBlue).Add(1, 0xB3, Black)
            .Add(45, ' ', Black).Add(1, 0xB3, White);
    }
}

ExpectedRow Expected(int row) {
    ExpectedRow r;
    if (row < 3 || row > 20) return r.Add(80, ' ', Untouched);
    // 8 + 62 + 10 cells make the 80 columns. The left margin has an attribute of its own, while
    // the right one stays as cleared.
    return r.Add(8, ' ', Margin).Add(Inner(row)).Add(10, ' ', Untouched);
}

void ExpectMainScreen() {
    for (int row = 1; row <= ScreenRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        ExpectedRow expected = Expected(row);
        // Catches a slip in the expected layout itself before it is taken for a drawing error.
        ASSERT_EQ(expected.Chars.size(), 80u);
        EXPECT_EQ(RowChars(row), expected.Chars);
        EXPECT_EQ(RowAttrs(row), expected.Attrs);
    }
}

// Leaves junk everywhere, so the test sees the clear as well as the image.
void Scribble() {
    // 0x4E occurs nowhere in the expected rows, so a cell that is neither cleared nor drawn shows
    // up by its attribute.
    TextAttr = 0x4E;
    // One character fewer than the screen has cells, so that a run from the top left corner does
    // not go past the last cell and scroll.
    for (int i = 0; i < ScreenCols * ScreenRows - 1; ++i) WriteChar('#');
    TextAttr = 0x07;
}

using MainScreen = ConsoleTest;
using MonoMainScreen = MonoConsoleTest;

TEST(MainScreenImageTest, Is459Bytes) { EXPECT_EQ(MainScreenImage.size(), 459u); }

TEST_F(MainScreen, DrawsTheFramedPanelCellByCell) {
    Scribble();
    DrawMainScreen();
    ExpectMainScreen();
}

// Uses the same expected attributes as the colour test, so the drawing must not adapt its colours
// to the display mode.
TEST_F(MonoMainScreen, IsTheSameOnAMonochromeDisplay) {
    Scribble();
    DrawMainScreen();
    ExpectMainScreen();
}

}  // namespace

}  // namespace quill
