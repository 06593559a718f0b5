// Packed screen streams of any bytes through UnpackScreen: it reads no byte
// past its count, writes no cell past the screen, and leaves every cell as
// the format says, cell by cell.
//
// Input: the destination offset (two bytes, little-endian, any value, so
// also past the screen), then the stream; its count is the rest's length.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "draw/unpack.h"

namespace quill {

namespace {

// The format as the decoder's documentation gives it, written out the
// plain way: a cell list, a position that runs on freely, the bytes of
// the screen set only where a cell lands inside it.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& start, const std::uint8_t* image,
                                   std::size_t destination, std::size_t count) {
    std::vector<std::uint8_t> cells = start;
    std::uint8_t attr = 0;
    std::size_t row = destination, position = destination;
    auto draw = [&](std::uint8_t ch, int times) {
        for (; times > 0; --times, position += 2) {
            if (position + 1 >= cells.size()) continue;
            cells[position] = ch;
            cells[position + 1] = attr;
        }
    };
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t code = image[i];
        const std::size_t left = count - i - 1;  // operand bytes still in the stream
        i += 1;
        if (code <= 0x0F) {
            attr = static_cast<std::uint8_t>((attr & 0xF0) | code);
        } else if (code <= 0x17) {
            attr = static_cast<std::uint8_t>((attr & 0x8F) | ((code & 0x07) << 4));
        } else if (code == 0x18) {
            row += RowBytes;
            position = row;
        } else if (code == 0x19) {
            if (left < 1) break;
            draw(' ', image[i] + 1);
            i += 1;
        } else if (code == 0x1A) {
            if (left < 2) break;
            draw(image[i + 1], image[i] + 1);
            i += 2;
        } else if (code == 0x1B) {
            attr ^= 0x80;
        } else if (code >= 0x20) {
            draw(code, 1);
        }
    }
    return cells;
}

}  // namespace

}  // namespace quill

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quill;
    FuzzConsole console;
    const std::size_t header = std::min<std::size_t>(size, 2);
    const std::size_t destination = (size > 0 ? data[0] : 0) | (size > 1 ? data[1] << 8 : 0);
    const std::size_t count = std::min<std::size_t>(size - header, 0xFFFF);
    // On the heap and exactly count bytes long: a read past the count is one
    // the address sanitizer sees.
    auto image = std::make_unique<std::uint8_t[]>(count);
    std::memcpy(image.get(), data + header, count);

    // Every cell different, so a cell written where it should not be shows.
    ScreenBuffer& cells = Screen();
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::vector<std::uint8_t> start(cells.begin(), cells.end());
    SetWindow(3, 4, 77, 22);
    GotoXY(5, 6);
    const WindowRect window = GetWindow();
    const int x = WhereX(), y = WhereY();
    const Attr attr = TextAttr;

    UnpackScreen(image.get(), destination, static_cast<std::uint16_t>(count));

    const std::vector<std::uint8_t> want = Expected(start, image.get(), destination, count);
    for (std::size_t at = 0; at < cells.size(); at += 2) {
        const int column = static_cast<int>(at % RowBytes) / 2 + 1, row = static_cast<int>(at / RowBytes) + 1;
        FUZZ_CHECK(cells[at] == want[at] && cells[at + 1] == want[at + 1],
                   CellName(column, row) + " holds " + std::to_string(cells[at]) + "/" + std::to_string(cells[at + 1]) +
                       ", the format gives " + std::to_string(want[at]) + "/" + std::to_string(want[at + 1]));
    }
    // The console's state lies next to its cells: a write past them lands there.
    FUZZ_CHECK(GetWindow() == window && WhereX() == x && WhereY() == y && TextAttr == attr,
               "the console's window, cursor or attribute changed");
    return 0;
}
