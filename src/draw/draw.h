// Direct drawing into the cell buffer, and whole-screen save and restore.
// These work on absolute cells and ignore the window, cursor and TextAttr.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/types.h"
#include "console/console.h"

namespace quill {

// Writes the text's characters into consecutive cells from (row, column),
// 1-based and absolute, of the screen drawn on (console.h): past its last
// column it goes on at column 1 of the next row. Cells past the end of the
// screen are not written.
void PutText(const Text& text, int row, int column, Attr attr);

// The frame's glyphs: ╒ ╕ ╘ ╛ ═ │.
struct FrameChars {
    std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};
inline constexpr FrameChars FrameGlyphs{0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};

// The frame's own cells; the inside is not touched.
void DrawFrame(int left, int top, int right, int bottom, Attr attr);

// One saved screen with the console state at the time of saving.
struct SavedScreen {
    SavedScreen() = default;
    // A copy still held when the record goes is given back to the budget,
    // however the code that held it ends.
    ~SavedScreen();
    SavedScreen(const SavedScreen&) = delete;
    SavedScreen& operator=(const SavedScreen&) = delete;

    std::unique_ptr<ScreenBuffer> Copy;  // the PC's screen; empty when the record holds none
    std::vector<std::uint8_t> Canvas;    // or the canvas as large as the display
    ScreenSize Size;
    WindowRect Window;
    std::uint8_t CursorX = 1;
    std::uint8_t CursorY = 1;
    CursorShape Shape;
    Attr TextAttr = NormalAttr;
};

// False, changing nothing, when the memory budget has no more free than
// the screen drawn on takes (4000 bytes for the PC's) or the record
// already holds a copy.
bool SaveScreen(SavedScreen& saved);
// Puts cells, window, cursor, shape and TextAttr back and empties the
// record; a record without a copy changes nothing.
void RestoreScreen(SavedScreen& saved);
// Lets the copy go without putting it back.
void ReleaseScreen(SavedScreen& saved);

}  // namespace quill
