// The packed screen decoder: codes, runs, row jumps and the buffer's ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "draw/unpack.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using Unpack = ConsoleTest;
using Bytes = std::vector<std::uint8_t>;

void Draw(const Bytes& image, int column = 1, int row = 1) {
    UnpackScreen(image.data(), static_cast<std::size_t>(CellOffset(column, row)), static_cast<std::uint16_t>(image.size()));
}

// Every cell a '.' in attribute 07h, so untouched cells are easy to tell.
void MarkScreen() {
    for (int at = 0; at < ScreenBytes; at += 2) {
        Screen()[at] = '.';
        Screen()[at + 1] = 0x07;
    }
}

TEST_F(Unpack, CountZeroDrawsNothing) {
    MarkScreen();
    ScreenBuffer before = Screen();
    Bytes image{0x0F, 'A'};
    UnpackScreen(image.data(), 0, 0);
    EXPECT_EQ(Screen(), before);
}

TEST_F(Unpack, LiteralsBeforeAnyColourAreBlackOnBlack) {
    MarkScreen();
    Draw({'H', 'i'});
    EXPECT_EQ(RowChars(1, 1, 3), "Hi.");
    EXPECT_EQ(RowAttrs(1, 1, 3), (std::vector<Attr>{0x00, 0x00, 0x07}));
}

TEST_F(Unpack, ColourCodesSetTheirBitsAndKeepTheOthers) {
    struct Case {
        Bytes Image;
        Attr Expected;
    };
    const Case cases[] = {
        {{0x0E, 'x'}, 0x0E},
        {{0x01, 0x02, 0x0C, 'x'}, 0x0C},               // the last foreground wins
        {{0x0E, 0x11, 'x'}, 0x1E},                     // background keeps foreground
        {{0x14, 0x17, 0x03, 'x'}, 0x73},               // foreground keeps background
        {{0x1B, 0x0F, 0x12, 'x'}, 0xAF},               // blink survives both
        {{0x1B, 0x0F, 0x1B, 'x'}, 0x0F},               // and toggles off
        {{0x0A, 0x1C, 0x1D, 0x1E, 0x1F, 'x'}, 0x0A},   // ignored codes
    };
    for (const Case& c : cases) {
        MarkScreen();
        Draw(c.Image, 10, 5);
        EXPECT_EQ(RowChars(5, 9, 11), ".x.");
        EXPECT_EQ(AttrAt(10, 5), c.Expected);
    }
}

TEST_F(Unpack, ColourCodesAloneDrawNothing) {
    MarkScreen();
    ScreenBuffer before = Screen();
    Draw({0x01, 0x12, 0x1B, 0x0F});
    EXPECT_EQ(Screen(), before);
}

TEST_F(Unpack, SpaceRunWritesOneMoreThanItsOperand) {
    MarkScreen();
    Draw({0x0E, 0x11, 0x19, 0x02, 'z'});
    EXPECT_EQ(RowChars(1, 1, 5), "   z.");
    EXPECT_EQ(RowAttrs(1, 1, 4), Attrs(4, 0x1E));

    MarkScreen();
    Draw({0x07, 0x19, 0xFF, 'z'});  // 256 spaces: rows 1-3 and 16 cells of row 4
    EXPECT_EQ(RowChars(1), std::string(80, ' '));
    EXPECT_EQ(RowChars(3), std::string(80, ' '));
    EXPECT_EQ(RowChars(4, 1, 18), std::string(16, ' ') + "z.");
}

TEST_F(Unpack, CharacterRunDrawsAnyByte) {
    MarkScreen();
    Draw({0x1A, 0x00, 0x19});  // one cell showing the down arrow
    EXPECT_EQ(CharAt(1, 1), 0x19);
    EXPECT_EQ(AttrAt(1, 1), 0x00);
    EXPECT_EQ(CharAt(2, 1), '.');

    MarkScreen();
    Draw({0x13, 0x1A, 0x04, 0xC4, 0x1A, 0x01, 0x00, 0x1A, 0x00, 0x18});
    EXPECT_EQ(RowChars(1, 1, 9), "\xC4\xC4\xC4\xC4\xC4" + std::string("\0\0\x18", 3) + ".");
    EXPECT_EQ(RowAttrs(1, 1, 8), Attrs(8, 0x30));
}

TEST_F(Unpack, LiteralsRunOnIntoTheNextRow) {
    MarkScreen();
    Draw({'a', 'b', 'c'}, 79, 2);
    EXPECT_EQ(RowChars(2, 78, 80), ".ab");
    EXPECT_EQ(RowChars(3, 1, 2), "c.");
}

TEST_F(Unpack, NextRowGoesBackToTheColumnWhereDecodingBegan) {
    MarkScreen();
    Draw({'a', 'b', 'c', 0x18, 'd', 0x18, 0x18, 'e'}, 5, 2);
    EXPECT_EQ(RowChars(2, 4, 8), ".abc.");
    EXPECT_EQ(RowChars(3, 4, 6), ".d.");
    EXPECT_EQ(RowChars(4), std::string(80, '.'));  // skipped, untouched
    EXPECT_EQ(RowChars(5, 4, 6), ".e.");
}

TEST_F(Unpack, NextRowCountsFromTheRowStartNotFromWhereTheWritingGot) {
    MarkScreen();
    Bytes image{0x19, 0xFF, 0x18, 'x'};  // 256 cells reach row 4; the jump goes to row 2
    Draw(image);
    EXPECT_EQ(RowChars(2, 1, 2), "x ");
}

TEST_F(Unpack, RunCutShortByTheCountDrawsNothingAndReadsNoFurther) {
    // Each image is exactly count bytes, so a read past them is caught.
    const Bytes cases[] = {{0x0F, 'a', 0x19}, {0x0F, 'a', 0x1A}, {0x0F, 'a', 0x1A, 0x03}};
    for (const Bytes& image : cases) {
        MarkScreen();
        Draw(image);
        EXPECT_EQ(RowChars(1, 1, 3), "a..");
    }
}

TEST_F(Unpack, StopsAtTheEndOfTheBuffer) {
    MarkScreen();
    WindowRect window = GetWindow();
    Draw({0x0F, 0x1A, 0xFF, '#', 0x18, 0x18, 'y', 0x19, 0xFF}, 79, 25);
    EXPECT_EQ(RowChars(25, 78, 80), ".##");
    EXPECT_EQ(RowAttrs(25, 79, 80), Attrs(2, 0x0F));
    EXPECT_EQ(RowChars(24), std::string(80, '.'));
    EXPECT_EQ(GetWindow(), window);  // the console's state after the cells is intact
}

}  // namespace

}  // namespace quill
