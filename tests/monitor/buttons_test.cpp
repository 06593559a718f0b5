// The push buttons: the cells of a pressed and a released face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "monitor/buttons.h"
#include "monitor/main_screen.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

// Cells of row 18 or 19 from a column: text and one attribute.
struct Patch {
    // Counted from 1, as the screen's columns are.
    int Column;
    std::string Chars;
    Attr Colour;
};

// The faces are cells of row 18, the shadows of row 19. PressedFace needs its three patches, since
// the release test picks them by index. Quit has no released cells because that test skips it.
struct ButtonCase {
    Button Which;
    std::vector<Patch> PressedFace, PressedShadow, ReleasedFace, ReleasedShadow;
};

constexpr Attr YellowOnGrey = 0x7E, HotOnGreen = 0x2E, RestOnGreen = 0x20, Blank = 0x70, BlackOnGrey = 0x70,
               GreyOnBlack = 0x07;

// A released face sits one column left of the pressed one: the N of Next is at column 14 when
// pressed and at 13 when released, and the freed column 19 takes the half block.
const ButtonCase Cases[] = {
    {Button::Next,
     {{11, "  ", YellowOnGrey}, {13, " N", HotOnGreen}, {15, "ext  ", RestOnGreen}},
     {{13, std::string(7, ' '), Blank}},
     {{12, " N", HotOnGreen}, {14, "ext  ", RestOnGreen}, {19, "\xDC", BlackOnGrey}},
     {{13, std::string(7, '\xDC'), GreyOnBlack}}},
    {Button::Previous,
     {{24, "  ", YellowOnGrey}, {26, " P", HotOnGreen}, {28, "revious  ", RestOnGreen}},
     {{24, std::string(13, ' '), Blank}},
     {{25, " P", HotOnGreen}, {27, "revious  ", RestOnGreen}, {36, "\xDC", BlackOnGrey}},
     {{26, std::string(11, '\xDC'), GreyOnBlack}}},
    {Button::SendMessage,
     {{39, "  ", YellowOnGrey}, {41, " S", HotOnGreen}, {43, "end Message ", RestOnGreen}},
     {{39, std::string(17, ' '), Blank}},
     {{40, " S", HotOnGreen}, {42, "end Message ", RestOnGreen}, {54, "\xDC", BlackOnGrey}},
     {{41, std::string(14, '\xDC'), GreyOnBlack}}},
    {Button::Quit,
     {{58, "  ", YellowOnGrey}, {60, " Q", HotOnGreen}, {62, "uit  ", RestOnGreen}},
     {{58, std::string(12, ' '), Blank}},
     {},
     {}},
};

struct RowCells {
    std::string Chars;
    std::vector<Attr> Attrs;
};

RowCells Capture(int row) { return {RowChars(row), RowAttrs(row)}; }

// Works on its own copy, so the captured row stays usable. Cells outside the patches keep their
// captured values, which makes a stray write elsewhere in the row fail the comparison.
RowCells Patched(RowCells cells, const std::vector<Patch>& patches) {
    for (const Patch& p : patches)
        for (std::size_t i = 0; i < p.Chars.size(); ++i) {
            // Column 1 is index 0. Where patches overlap, the later one wins.
            cells.Chars[p.Column - 1 + i] = p.Chars[i];
            cells.Attrs[p.Column - 1 + i] = p.Colour;
        }
    return cells;
}

void ExpectRow(int row, const RowCells& expected) {
    EXPECT_EQ(RowChars(row), expected.Chars) << "row " << row;
    EXPECT_EQ(RowAttrs(row), expected.Attrs) << "row " << row;
}

using Buttons = ConsoleTest;

TEST_F(Buttons, PressShiftsTheFaceRightAndRemovesItsShadow) {
    for (const ButtonCase& c : Cases) {
        // A fresh screen for each button, so that the one pressed before leaves no trace in the
        // capture.
        DrawMainScreen();
        // Drops whatever pauses were noted before the press, which must add exactly one of 200.
        Keys.Sleeps.clear();
        RowCells face = Capture(18), shadow = Capture(19);
        PressButton(c.Which);
        ExpectRow(18, Patched(face, c.PressedFace));
        ExpectRow(19, Patched(shadow, c.PressedShadow));
        EXPECT_EQ(Keys.Sleeps, std::vector<int>{200});
    }
}

TEST_F(Buttons, ReleaseBringsTheFaceBackWithBlackShadows) {
    for (const ButtonCase& c : Cases) {
        if (c.Which == Button::Quit) continue;  // the run ends with Quit pressed
        DrawMainScreen();
        Keys.Sleeps.clear();
        RowCells face = Capture(18), shadow = Capture(19);
        PressButton(c.Which);
        ReleaseButton(c.Which);
        // The press's first blank stays left of the released face.
        std::vector<Patch> released = {c.PressedFace[0], c.PressedFace[1], c.PressedFace[2]};
        // The released cells go on top of the pressed ones. For Next the press blanks columns 11
        // and 12 and the release writes from 12 on, so only 11 stays blank.
        released.insert(released.end(), c.ReleasedFace.begin(), c.ReleasedFace.end());
        ExpectRow(18, Patched(face, released));
        // Row 19 is layered the same way: Send Message blanks 39 to 55, then the shadow covers 41
        // to 54, leaving 39, 40 and 55 blank.
        std::vector<Patch> shadows = c.PressedShadow;
        shadows.insert(shadows.end(), c.ReleasedShadow.begin(), c.ReleasedShadow.end());
        ExpectRow(19, Patched(shadow, shadows));
        EXPECT_EQ(Keys.Sleeps, (std::vector<int>{200, 200}));
        // The caller's text attribute must be back after the button's colours.
        EXPECT_EQ(TextAttr, 0x07);
    }
}

TEST_F(Buttons, ASecondPressAndReleaseDrawTheSameCells) {
    DrawMainScreen();
    PressButton(Button::Previous);
    ReleaseButton(Button::Previous);
    // Captured after a whole press and release, not after DrawMainScreen, because the first round
    // leaves cells of its own, such as the blank left of the face.
    RowCells face = Capture(18), shadow = Capture(19);
    PressButton(Button::Previous);
    ReleaseButton(Button::Previous);
    ExpectRow(18, face);
    ExpectRow(19, shadow);
}

}  // namespace

}  // namespace quill
