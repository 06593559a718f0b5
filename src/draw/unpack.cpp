/*
 * Decodes a packed byte stream into character and colour pairs in the console's cells. The decoder
 * carries the colour, the write offset and the row's start from one code to the next, so the order
 * of codes matters.
 */
#include "draw/unpack.h"

#include "console/console.h"

namespace quill {

namespace {

enum : std::uint8_t {
    ForegroundFirst = 0x00,
    BackgroundFirst = 0x10,
    NextRow = 0x18,
    SpaceRun = 0x19,
    CharRun = 0x1A,
    BlinkToggle = 0x1B,
    FirstLiteral = 0x20,
};

struct Decoder {
    ScreenBuffer& Cells;
    std::uint8_t Colour = 0;
    std::size_t At;   // byte offset of the next cell
    std::size_t Row;  // byte offset where the current row began

    void Put(std::uint8_t ch, int times) {
        for (int i = 0; i < times; ++i, At += 2) {
            // At still advances here, so later codes keep their place.
            if (At + 1 >= Cells.size()) continue;  // past the end: counted, not drawn
            Cells[At] = ch;
            Cells[At + 1] = Colour;
        }
    }
};

}  // namespace

void UnpackScreen(const std::uint8_t* image, std::size_t destination, std::uint16_t count) {
    Decoder d{Screen(), 0, destination, destination};
    std::size_t i = 0;
    while (i < count) {
        std::uint8_t code = image[i++];
        if (code < BackgroundFirst) {
            d.Colour = static_cast<std::uint8_t>((d.Colour & 0xF0) | code);
        } else if (code < NextRow) {
            // Mask 0x8F keeps the blink bit and the foreground; code 0x14 sets the background bits
            // to 0x40.
            d.Colour = static_cast<std::uint8_t>((d.Colour & 0x8F) | ((code - BackgroundFirst) << 4));
        } else if (code == NextRow) {
            // Counted from the row's start, not from At, so the next row begins in the same column
            // however much was drawn.
            d.Row += RowBytes;
            d.At = d.Row;
        } else if (code == SpaceRun) {
            if (i + 1 > count) return;
            // The stored count is one less than the run: 0 draws one cell, 255 draws 256.
            d.Put(' ', image[i] + 1);
            i += 1;
        } else if (code == CharRun) {
            if (i + 2 > count) return;
            d.Put(image[i + 1], image[i] + 1);
            i += 2;
        } else if (code == BlinkToggle) {
            d.Colour ^= 0x80;
        } else if (code >= FirstLiteral) {
            d.Put(code, 1);
        }
        // 0x1C-0x1F: ignored.
    }
}

}  // namespace quill
