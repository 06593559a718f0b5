// How cells and the cursor are shown on a terminal.
#include <gtest/gtest.h>


#include "terminal/terminal_look.h"

namespace quill {

namespace {

// Checks how PC text attributes, cursor shapes and box-drawing bytes are turned into what a
// terminal can show. Each test walks a table of inputs and expected results, and the cell tests
// share ExpectLooks, which passes an attribute and a colour capability to LookOfCell and compares
// the result field by field. The same attribute appears under sixteen, eight and no colours, so
// the tables show what changes as the terminal can do less. Nothing is drawn here, and the tests
// share no state.
std::string Hex(int value) {
    char text[8];
    // A byte needs four characters with the terminator, as in "1Eh", so it fits; snprintf would
    // cut a larger value short rather than write past the array.
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

// The PC counts blue as bit 0 and red as bit 2, the terminal the other way
// round; green and the bright bit keep their places.
TEST(TerminalColours, PcColoursMapToTheTerminalsNumbers) {
    constexpr int Blue = 1, Green = 2, Red = 4, Bright = 8;
    for (int pc = 0; pc < 16; ++pc) {
        // Swaps bits 0 and 2 and leaves the others: 6 (red and green) becomes 2 | 1 = 3, and 14
        // becomes 2 | 1 | 8 = 11.
        int want = ((pc & Blue) != 0 ? Red : 0) | (pc & Green) | ((pc & Red) != 0 ? Blue : 0) | (pc & Bright);
        EXPECT_EQ(TerminalColour(pc), want) << pc;
    }
}

// The look is filled by position: foreground, background, bold, underline, reverse, blink. A bare
// third true therefore means bold, as in {3, 4, true}, while {Pen{7, 0}, true} closes the pen
// first and sets Blank.
struct LookCase {
    Attr Attribute;
    CellLook Look;
};

void ExpectLooks(TerminalColours colours, std::initializer_list<LookCase> cases) {
    for (const LookCase& c : cases) {
        CellLook got = LookOfCell(c.Attribute, colours);
        // The trace names the attribute in each failure below, since one call runs a whole table.
        SCOPED_TRACE(Hex(c.Attribute));
        EXPECT_EQ(got.Fg, c.Look.Fg);
        EXPECT_EQ(got.Bg, c.Look.Bg);
        EXPECT_EQ(got.Bold, c.Look.Bold);
        EXPECT_EQ(got.Underline, c.Look.Underline);
        EXPECT_EQ(got.Reverse, c.Look.Reverse);
        EXPECT_EQ(got.Blink, c.Look.Blink);
        EXPECT_EQ(got.Blank, c.Look.Blank);
    }
}

// The low four bits are the foreground, the next three the background, and bit 7 is blink. So 9Eh
// is foreground 14, shown as 11, on background 1, shown as 4, blinking. Black on black (00h) stays
// a plain pair of colours here and is not marked blank.
TEST(CellLooks, SixteenColoursShowEveryForegroundAsItsColour) {
    ExpectLooks(TerminalColours::Sixteen, {
                                              {0x07, {7, 0}},
                                              {0x1E, {11, 4}},
                                              {0x9E, {11, 4, false, false, false, true}},
                                              {0x70, {0, 7}},
                                              {0x78, {8, 7}},
                                              {0x00, {0, 0}},
                                              {0x4C, {9, 1}},
                                          });
}

// The foreground's bright bit becomes bold and the lower three bits pick the colour: 1Eh gives 3
// on 4, bold. Black on black needs care: 00h becomes a blank in pen 7 on 0, while 08h stays
// visible as plain 7 on 0, without bold.
TEST(CellLooks, EightColoursShowBrightForegroundsBold) {
    ExpectLooks(TerminalColours::Eight, {
                                            {0x07, {7, 0}},
                                            {0x1E, {3, 4, true}},
                                            {0x78, {0, 7, true}},
                                            {0x0F, {7, 0, true}},
                                            {0x10, {0, 4}},
                                            {0x00, {Pen{7, 0}, true}},
                                            {0x80, {Pen{7, 0, false, false, false, true}, true}},
                                            {0x08, {7, 0}},
                                            {0x88, {7, 0, false, false, false, true}},
                                        });
}

// Colours stay at -1 and only attributes carry meaning. Foreground 0 on a nonzero background is
// reverse (30h as well as 70h), and foreground 1 underlines on background 0 but not in 71h. The
// blank entries expect one identical look, so the blink bit of 88h makes no difference.
TEST(CellLooks, MonochromeDecodesAsThePcMonochromeDisplay) {
    const CellLook blank{Pen{}, true};
    ExpectLooks(TerminalColours::None, {
                                           {0x07, {-1, -1}},
                                           {0x0F, {-1, -1, true}},
                                           {0x70, {-1, -1, false, false, true}},
                                           {0x01, {-1, -1, false, true}},
                                           {0x09, {-1, -1, true, true}},
                                           {0x00, blank},
                                           {0x08, blank},
                                           {0x88, blank},
                                           {0xF0, {-1, -1, false, false, true, true}},
                                           {0x78, {-1, -1, true, false, true}},
                                           {0x30, {-1, -1, false, false, true}},
                                           {0x1E, {-1, -1, true}},
                                           {0x71, {-1, -1}},
                                           {0x87, {-1, -1, false, false, false, true}},
                                       });
}

struct CursorCase {
    CursorShape Shape;
    std::uint16_t Mode;
    CursorLook Look;
};

TEST(CursorLooks, FromTheScanLines) {
    // The start line decides between the visible shapes: in ModeColour80 a start of 3 is a block
    // and 4 an underline, in ModeMono 6 is a block and 7 an underline. Bit 5 of the start (20h)
    // hides the cursor whatever the end, as does a start below the end line, such as 7 to 6.
    const CursorCase cases[] = {
        {{6, 7}, ModeColour80, CursorLook::Underline}, {{2, 8}, ModeColour80, CursorLook::Block},
        {{0, 7}, ModeColour80, CursorLook::Block},     {{4, 7}, ModeColour80, CursorLook::Underline},
        {{3, 7}, ModeColour80, CursorLook::Block},     {{0x20, 0}, ModeColour80, CursorLook::Hidden},
        {{0xFF, 0xFF}, ModeColour80, CursorLook::Hidden}, {{0x26, 0x27}, ModeColour80, CursorLook::Hidden},
        {{7, 6}, ModeColour80, CursorLook::Hidden},    {{11, 12}, ModeMono, CursorLook::Underline},
        {{10, 11}, ModeMono, CursorLook::Underline},   {{2, 11}, ModeMono, CursorLook::Block},
        {{6, 13}, ModeMono, CursorLook::Block},        {{7, 13}, ModeMono, CursorLook::Underline},
        {{0x20, 0}, ModeMono, CursorLook::Hidden},
    };
    for (const CursorCase& c : cases)
        EXPECT_EQ(LookOfCursor(c.Shape, c.Mode), c.Look)
            << int(c.Shape.Start) << "-" << int(c.Shape.End) << " in mode " << c.Mode;
    // Style separates block from underline, while hiding is expressed through visibility, where
    // Hidden is 0; no style is expected for Hidden.
    EXPECT_EQ(CursorStyle(CursorLook::Block), 1);
    EXPECT_EQ(CursorStyle(CursorLook::Underline), 3);
    EXPECT_EQ(CursorVisibility(CursorLook::Hidden), 0);
    EXPECT_EQ(CursorVisibility(CursorLook::Underline), 1);
    EXPECT_EQ(CursorVisibility(CursorLook::Block), 2);
}

// Several bytes share one letter, C4h and CDh both giving 'q', so the original byte cannot be
// recovered from the result. A result of 0 means there is no line-drawing character; the '0'
// expected for DBh is the digit, a real result.
TEST(LineDrawing, BoxPiecesBecomeTheirLineDrawingCharacter) {
    const std::pair<std::uint8_t, char> cases[] = {
        {0xB3, 'x'}, {0xC4, 'q'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'}, {0xC3, 't'},
        {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'}, {0xC5, 'n'}, {0xCD, 'q'}, {0xBA, 'x'}, {0xC9, 'l'},
        {0xBB, 'k'}, {0xC8, 'm'}, {0xBC, 'j'}, {0xCC, 't'}, {0xB9, 'u'}, {0xCB, 'w'}, {0xCA, 'v'},
        {0xCE, 'n'}, {0xD5, 'l'}, {0xB7, 'k'}, {0xD4, 'm'}, {0xBE, 'j'}, {0xC7, 't'}, {0xB5, 'u'},
        {0xD1, 'w'}, {0xD0, 'v'}, {0xD8, 'n'}, {0xB0, 'a'}, {0xB2, 'a'}, {0xDB, '0'}, {0x41, 0},
        {0xDC, 0},   {0xAF, 0},   {0x00, 0},
    };
    // Hex takes the byte as an int; streamed directly, a std::uint8_t would come out as a raw
    // character.
    for (const auto& [byte, line] : cases) EXPECT_EQ(LineDrawingOf(byte), line) << Hex(byte);
}

}  // namespace

}  // namespace quill
