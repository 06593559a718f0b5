/*
 * Composes the main screen as a packed byte stream while compiling and draws it at run time. Build
 * chains Stream's calls row by row, each appending codes to one buffer, and Image copies the used
 * bytes into MainScreenImage. DrawMainScreen clears the console and has UnpackScreen play those
 * bytes back. Colours are codes in the stream and hold until the next one, so the order of the
 * calls decides how each cell looks.
 */
#include "monitor/main_screen.h"

#include <string_view>

#include "console/console.h"
#include "draw/unpack.h"

namespace quill {

namespace {

// Writes the packed stream in the notation it is designed in: colour
// codes, row jumps, space runs, character runs and literal text.
struct Stream {
    // Room to build in, larger than the finished image; Size counts the bytes used. Build runs in
    // a constant expression, so running past the end stops compilation.
    std::array<std::uint8_t, 512> Bytes{};
    std::size_t Size = 0;

    constexpr Stream& Byte(int b) {
        Bytes[Size++] = static_cast<std::uint8_t>(b);
        return *this;
    }
    constexpr Stream& Fg(int colour) { return Byte(colour); }
    // Takes 0 to 7 only: 8 would give 0x18, the row jump.
    constexpr Stream& Bg(int colour) { return Byte(0x10 + colour); }
    constexpr Stream& Row() { return Byte(0x18); }
    // The count is stored less one, so Sp(45) becomes 0x19, 44. At least one cell is required: 0
    // would wrap to 255 and mean 256 cells.
    constexpr Stream& Sp(int cells) { return Byte(0x19).Byte(cells - 1); }
    constexpr Stream& Run(int cells, int ch) { return Byte(0x1A).Byte(cells - 1).Byte(ch); }
    // For characters from 0x20 up; lower values would be read as colour or movement codes.
    constexpr Stream& Chars(std::string_view chars) {
        for (char ch : chars) Byte(static_cast<unsigned char>(ch));
        return *this;
    }

    // Rows 4 to 19 start at column 1 with the black margin and end with
    // the white right border at column 70.
    constexpr Stream& Prefix() { return Bg(0).Sp(8).Fg(0).Bg(7); }
    constexpr Stream& Suffix(int border) { return Fg(15).Byte(border).Row(); }

    constexpr Stream& Label(std::string_view word, int dots) { return Chars(word).Run(dots, 0x2E).Chars(" "); }
    // Word and dots must total 12 cells, as in "Location" with 4, to keep the divider at column 24
    // under the junction of DividerRow.
    constexpr Stream& LabelRow(std::string_view word, int dots) {
        return Prefix().Byte(0xB3).Chars(" ").Fg(9).Label(word, dots).Fg(0).Byte(0xB3).Sp(45).Suffix(0xB3);
    }
    constexpr Stream& Button(char hot, std::string_view rest) {
        return Bg(2).Chars(" ").Fg(14).Byte(hot).Fg(8).Chars(rest).Bg(7).Byte(0xDC);
    }
    constexpr Stream& DividerRow(int junction) {
        return Prefix().Byte(0xC6).Run(14, 0xCD).Byte(junction).Run(45, 0xCD).Suffix(0xB5);
    }
};

// Between the borders at columns 9 and 70 each row has to fill exactly 60 cells, or its right
// border shifts.
constexpr Stream Build() {
    Stream s;
    s.Fg(15).Bg(0).Row().Row();                                                    // rows 1-2 untouched
    s.Sp(8).Fg(0).Bg(7).Byte(0xDA).Run(60, 0xC4).Fg(15).Byte(0xBF).Row();          // 3
    s.Prefix().Byte(0xB3).Sp(18).Fg(4).Chars(ScreenTitle).Sp(23).Suffix(0xB3);  // 4
    s.Prefix().Byte(0xC3).Run(60, 0xC4).Suffix(0xB4);                              // 5
    // The arrows are character 0x19, which is also the space run code, so each goes in as a run of
    // one.
    s.Prefix().Byte(0xB3).Chars("  ").Fg(1).Chars("Node:").Sp(18).Fg(14)           // 6
        .Run(1, 0x19).Chars(" Who's Online ").Run(1, 0x19).Sp(19).Suffix(0xB3);
    s.DividerRow(0xD1);                                                            // 7
    s.LabelRow("Name", 8);                                                         // 8
    s.LabelRow("Handle", 6);                                                       // 9
    s.LabelRow("Baud", 8);                                                         // 10
    s.LabelRow("Location", 4);                                                     // 11
    s.LabelRow("# Calls", 5);                                                      // 12
    s.LabelRow("Status", 6);                                                       // 13
    s.Prefix().Byte(0xB3).Chars(" ").Fg(9).Chars("Wants Chat.. ").Fg(0)            // 14
        .Byte(0xB3).Sp(45).Suffix(0xB3);
    s.DividerRow(0xCF);                                                            // 15
    s.Prefix().Byte(0xB3).Sp(60).Suffix(0xB3);                                     // 16
    s.Prefix().Byte(0xB3).Sp(60).Suffix(0xB3);                                     // 17
    // The first button's blank falls on column 12 and its shadow on 19, the ReleaseColumn and
    // RightShadow in buttons.cpp; changing a gap here means changing Cells there.
    s.Prefix().Byte(0xB3).Chars("  ").Button('N', "ext  ").Sp(5)                   // 18
        .Button('P', "revious ").Sp(4).Button('S', "end Message ").Sp(4)
        .Button('Q', "uit  ").Sp(3).Suffix(0xB3);
    s.Prefix().Byte(0xB3).Sp(3).Fg(8).Run(7, 0xDF).Sp(6).Run(10, 0xDF).Sp(6)      // 19
        .Run(13, 0xDF).Sp(6).Run(6, 0xDF).Sp(3).Suffix(0xB3);
    s.Bg(0).Sp(8).Fg(8).Bg(7).Byte(0xC0).Fg(15).Run(60, 0xC4).Byte(0xD9).Row();    // 20
    s.Row().Row().Row().Row().Row();                                               // rows 21-25 untouched
    return s;
}

// The title's room in the frame: a version of other digits needs another
// layout of row 4.
static_assert(ScreenTitle.size() == 19, "the title fills columns 28 to 46");
constexpr Stream Built = Build();
static_assert(Built.Size == MainScreenImageSize);

// Drops the unused tail of the buffer.
constexpr std::array<std::uint8_t, MainScreenImageSize> Image() {
    std::array<std::uint8_t, MainScreenImageSize> image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = Built.Bytes[i];
    return image;
}

}  // namespace

const std::array<std::uint8_t, MainScreenImageSize> MainScreenImage = Image();

// On the PC the image went to the monochrome or the colour cell buffer;
// here there is one buffer for both displays.
void DrawMainScreen() {
    // The stream jumps over rows 1, 2 and 21 to 25 without writing them, so old text there would
    // stay without this.
    ClearScreen();
    UnpackScreen(MainScreenImage.data(), 0, static_cast<std::uint16_t>(MainScreenImage.size()));
}

}  // namespace quill
