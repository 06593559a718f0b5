// F1's window of a screen's keys: its rows, its place on the screen drawn
// on, and the screen it gives back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_window.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

using KeyWindow = ConsoleTest;

// Keys of different lengths, so the rows show that the descriptions line up: "A" is followed by
// three blanks and "Bb" by two.
const std::vector<KeyLine> Lines = {{"A", "first"}, {"Bb", "second"}};

// The text must not be longer than the width: the unsigned subtraction would wrap and the string
// constructor would throw.
std::string Padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

TEST_F(KeyWindow, ShowsTheLinesInAColumnInTheMiddleAndGivesTheScreenBack) {
    PutText(Text(std::string(80, '.')), 12, 1, 0x07);
    const ScreenBuffer before = Screen();
    std::vector<std::string> rows;
    std::vector<Attr> attrs;
    // Both the callback and the key must be queued before ShowKeyWindow, which returns only once
    // the key has come. The callback copies the rows while the window is still up.
    Keys.During([&] {
        for (int row = 10; row <= 15; ++row) rows.push_back(RowChars(row, 26, 55));
        attrs = RowAttrs(11, 26, 55);
    });
    Keys.Key('q');
    ShowKeyWindow(" T ", Lines);
    // Two lines, a blank row, the hint and two frame rows make six, so the window covers rows 10
    // to 15. It is 30 columns wide, leaving 25 on either side.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "\xD5\xCD T " + std::string(24, '\xCD') + "\xB8",
                        "\xB3" + Padded(" A   first", 28) + "\xB3",
                        "\xB3" + Padded(" Bb  second", 28) + "\xB3",
                        "\xB3" + std::string(28, ' ') + "\xB3",
                        "\xB3 any key closes this window \xB3",
                        "\xD4" + std::string(28, '\xCD') + "\xBE",
                    }));
    EXPECT_EQ(attrs, Attrs(30, StatusAttr));
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(Keys.ScriptDone());
}

// More lines than the screen's height takes go in two columns, the left
// one the longer; on a canvas the window stands in its middle.
TEST_F(KeyWindow, TwoColumnsWhereOneDoesNotFitAndTheMiddleOfACanvas) {
    std::vector<KeyLine> many;
    for (int i = 1; i <= 21; ++i) many.push_back({"K" + std::to_string(i), "does " + std::to_string(i)});
    KeyWindowArea area = KeyWindowAreaOf(" Many ", many);
    // The 21 lines split into 11 and 10, and the longer column sets the height. The other 4 rows
    // are the frame, the blank row and the hint.
    EXPECT_EQ(area.Bottom - area.Top + 1, 11 + 4);
    // An odd number of spare columns cannot be halved, so the two margins may differ by one.
    EXPECT_LE(std::abs((area.Left - 1) - (80 - area.Right)), 1);

    Keys.Display = {120, 40};
    StartConsole(Keys);
    SetScreenFit(ScreenFit::Display);
    area = KeyWindowAreaOf(" T ", Lines);
    // (120 - 30) / 2 leaves 45 columns to the left, and (40 - 6) / 2 leaves 17 rows above.
    EXPECT_EQ(area.Left, 46);
    EXPECT_EQ(area.Top, 18);
    std::string first;
    Keys.During([&] { first = RowChars(19, 46, 75); });
    Keys.Key('q');
    ShowKeyWindow(" T ", Lines);
    EXPECT_EQ(first, "\xB3" + Padded(" A   first", 28) + "\xB3");
    EXPECT_EQ(RowChars(19, 46, 75), std::string(30, ' '));
}

TEST_F(KeyWindow, WithoutTheMemoryForACopyTheBellRingsInstead) {
    // Exactly 4000 bytes is still too little for SaveScreen. No key is queued, so the call has to
    // return without waiting for one.
    FreeMemoryScope scope(4000);
    ShowKeyWindow(" T ", Lines);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(RowChars(10, 26, 55), std::string(30, ' '));
}

}  // namespace

}  // namespace quill
