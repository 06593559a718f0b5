// The packed screen format: a byte stream of colour codes, row jumps, runs
// and literal characters, decoded straight into the console's cells.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

// Decodes count bytes of image into Screen() from the byte offset
// destination. Cells the stream does not reach keep what they held.
// Nothing is read past count and nothing is written past the buffer's end;
// a run code cut short by count draws nothing.
void UnpackScreen(const std::uint8_t* image, std::size_t destination, std::uint16_t count);

}  // namespace quill
