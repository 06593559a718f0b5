// What the terminal sends besides keys: a paste's text and the mouse
// reports, decoded.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/input_decode.h"

namespace quill {

namespace {

// Columns count from 0 at each line's start. In the third case x lands on column 8, seven blanks
// lead to 16, yz ends at 18 and six more reach 24.
TEST(DecodePaste, LineEndsTabsAndControlsBecomeWhatTheEditorTakes) {
    struct Case {
        const char* What;
        std::u32string Pasted;
        std::string Text;
    };
    // Some literals are split so that a hex escape doesn't swallow the letter after it, and the
    // NUL is added by itself because a string built from a literal would end there. The euro sign
    // becomes three letters, so its tab adds five blanks to reach column 8.
    const Case cases[] = {
        {"plain", U"two words", "two words"},
        {"CR, LF and CR LF are one line end each", U"a\rb\nc\r\nd\n\re", "a\rb\rc\rd\r\re"},
        {"a tab goes to the next multiple of 8", U"\tx\tyz\t", std::string(8, ' ') + "x" + std::string(7, ' ') + "yz" + std::string(6, ' ')},
        {"tab stops count from each line's start", U"abc\tx\rab\ty", "abc     x\rab      y"},
        {"a tab at a stop is a whole stop", U"abcdefgh\tx", "abcdefgh" + std::string(8, ' ') + "x"},
        {"control bytes go, Ctrl-Y and Esc among them", std::u32string(U"a\x19" U"b\x1b[Ac\x7f\x08\x03") + U'\0' + U"d",
         "ab[Acd"},
        {"C1 controls go too", U"a\x85\x9b" U"b", "ab"},
        {"letters of the code page are its bytes", U"Jürgen ½", "J\x81rgen \xAB"},
        {"others take their plain form, counted for the tabs", U"€\tx", "EUR     x"},
        {"the pictures of control bytes are not those bytes", U"☺\x263B", ":):)"},
        {"empty", U"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePaste(c.Pasted), c.Text) << c.What;
}

// Codes 0 to 2 give buttons 1 to 3, and 64 and 65 the wheel, which has button 0. The final letter
// alone tells press (M) from release (m).
TEST(MouseReports, TheSgrFormGivesPressReleaseAndWheelOnTheirCell) {
    using A = MouseEvent::Action;
    struct Case {
        std::u32string Params;
        char32_t Final;
        std::optional<MouseEvent> Event;
    };
    // Cells count from 1, so column 0 is refused, as are a missing, extra, non-numeric or far too
    // large number, another final letter and a missing '<'.
    const Case cases[] = {
        {U"<0;12;18", U'M', MouseEvent{A::Press, 1, 12, 18}},
        {U"<0;12;18", U'm', MouseEvent{A::Release, 1, 12, 18}},
        {U"<1;3;4", U'M', MouseEvent{A::Press, 2, 3, 4}},
        {U"<2;200;60", U'M', MouseEvent{A::Press, 3, 200, 60}},
        {U"<64;5;6", U'M', MouseEvent{A::WheelUp, 0, 5, 6}},
        {U"<65;5;6", U'M', MouseEvent{A::WheelDown, 0, 5, 6}},
        // Ctrl and Alt with the button change nothing here.
        {U"<16;5;6", U'M', MouseEvent{A::Press, 1, 5, 6}},
        {U"<66;5;6", U'M', std::nullopt},   // sideways
        {U"<32;5;6", U'M', std::nullopt},   // motion
        {U"<128;5;6", U'M', std::nullopt},  // buttons past three
        {U"<0;0;6", U'M', std::nullopt},
        {U"<0;5", U'M', std::nullopt},
        {U"<0;5;6;7", U'M', std::nullopt},
        {U"<0;x;6", U'M', std::nullopt},
        {U"<0;5;6", U'~', std::nullopt},
        {U"0;5;6", U'M', std::nullopt},
        {U"<0;5;999999", U'M', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Params.begin(), c.Params.end()) + static_cast<char>(c.Final));
        EXPECT_EQ(SgrMouseReport(c.Params, c.Final), c.Event);
    }
}

// 96 less 32 is 64, the wheel, and 33 is cell 1. A release comes as 35, code 3, which doesn't tell
// the button, hence 0. A column byte of 32 would be cell 0, and 300 doesn't fit a byte.
TEST(MouseReports, TheNormalFormGivesItsBytesLessThirtyTwo) {
    using A = MouseEvent::Action;
    EXPECT_EQ(NormalMouseReport({32, 32 + 12, 32 + 18}), (MouseEvent{A::Press, 1, 12, 18}));
    EXPECT_EQ(NormalMouseReport({35, 32 + 12, 32 + 18}), (MouseEvent{A::Release, 0, 12, 18}));
    EXPECT_EQ(NormalMouseReport({96, 33, 33}), (MouseEvent{A::WheelUp, 0, 1, 1}));
    EXPECT_EQ(NormalMouseReport({32, 32, 33}), std::nullopt);
    EXPECT_EQ(NormalMouseReport({32, 300, 33}), std::nullopt);
}

}  // namespace

}  // namespace quill
