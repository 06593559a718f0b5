/*
 * Writes characters and attributes straight into the cells of the screen drawn on, and copies that
 * screen with its console state to put back later. DrawFrame draws through PutText, which does the
 * bounds checks. SaveScreen charges the copy to the memory budget, and ReleaseScreen, which
 * RestoreScreen and the destructor also call, gives the same number of bytes back once.
 */
#include "draw/draw.h"

#include <algorithm>
#include <cstdint>

#include "runtime/memory.h"
#include "draw/display.h"

namespace quill {

namespace {

void PutChar(std::uint8_t ch, int row, int column, Attr attr) { PutText(Text(1, ch), row, column, attr); }

}  // namespace

void PutText(const Text& text, int row, int column, Attr attr) {
    const CellGrid screen = DrawnScreen();
    const long cells = static_cast<long>(screen.Columns) * screen.Rows;
    // Counted across rows: on 80 columns, four characters from row 1, column 79 start at 78, and
    // the last two land in row 2. Characters at a negative index are skipped.
    long at = static_cast<long>(row - 1) * screen.Columns + (column - 1);
    for (std::size_t i = 0; i < text.size(); ++i, ++at) {
        if (at < 0) continue;
        if (at >= cells) break;
        std::uint8_t* cell = screen.Cells + at * 2;
        cell[0] = text[i];
        cell[1] = attr;
    }
}

// Left and right must lie within the screen's columns: PutText does not clip at a row's end, so
// column 81 of 80 would land in the next row.
void DrawFrame(int left, int top, int right, int bottom, Attr attr) {
    PutChar(FrameGlyphs.TopLeft, top, left, attr);
    PutChar(FrameGlyphs.BottomLeft, bottom, left, attr);
    PutChar(FrameGlyphs.TopRight, top, right, attr);
    PutChar(FrameGlyphs.BottomRight, bottom, right, attr);
    for (int column = left + 1; column <= right - 1; ++column) {
        PutChar(FrameGlyphs.Horizontal, top, column, attr);
        PutChar(FrameGlyphs.Horizontal, bottom, column, attr);
    }
    for (int row = top + 1; row <= bottom - 1; ++row) {
        PutChar(FrameGlyphs.Vertical, row, left, attr);
        PutChar(FrameGlyphs.Vertical, row, right, attr);
    }
}

namespace {

std::size_t BytesOf(const CellGrid& screen) {
    return static_cast<std::size_t>(screen.Columns) * static_cast<std::size_t>(screen.Rows) * 2;
}

}  // namespace

bool SaveScreen(SavedScreen& saved) {
    if (saved.Copy || !saved.Canvas.empty()) return false;
    const CellGrid screen = DrawnScreen();
    const bool pc = GetScreenFit() == ScreenFit::Pc;
    const std::size_t bytes = pc ? ScreenBytes : BytesOf(screen);
    // A block of exactly the needed size is refused too.
    if (LargestFreeBlock() <= static_cast<std::int32_t>(bytes) || !TakeMemory(bytes)) return false;
    if (pc)
        saved.Copy = std::make_unique<ScreenBuffer>(Screen());
    else
        saved.Canvas.assign(screen.Cells, screen.Cells + bytes);
    saved.Size = {screen.Columns, screen.Rows};
    saved.Window = GetWindow();
    saved.CursorX = static_cast<std::uint8_t>(WhereX());
    saved.CursorY = static_cast<std::uint8_t>(WhereY());
    saved.Shape = GetCursorShape();
    saved.TextAttr = TextAttr;
    return true;
}

SavedScreen::~SavedScreen() { ReleaseScreen(*this); }

void ReleaseScreen(SavedScreen& saved) {
    if (saved.Copy) {
        saved.Copy.reset();
        GiveMemory(ScreenBytes);
    }
    if (!saved.Canvas.empty()) {
        GiveMemory(saved.Canvas.size());
        saved.Canvas = {};
    }
}

void RestoreScreen(SavedScreen& saved) {
    if (!saved.Copy && saved.Canvas.empty()) return;
    // A canvas that has taken another size since, or the other screen, is
    // drawn anew by its screen; the rest of the state comes back.
    const CellGrid screen = DrawnScreen();
    const bool pc = GetScreenFit() == ScreenFit::Pc;
    if (pc && saved.Copy) Screen() = *saved.Copy;
    // The byte count alone does not tell sizes apart: 100 x 30 and 120 x 25 both take 6000.
    if (!pc && saved.Canvas.size() == BytesOf(screen) && ConsoleSize() == saved.Size)
        std::copy(saved.Canvas.begin(), saved.Canvas.end(), screen.Cells);
    ReleaseScreen(saved);
    // SetWindow sends the cursor to (1,1), so GotoXY must come after it.
    SetWindow(saved.Window.Left, saved.Window.Top, saved.Window.Right, saved.Window.Bottom);
    GotoXY(saved.CursorX, saved.CursorY);
    SetCursorShape(saved.Shape);
    TextAttr = saved.TextAttr;
}

}  // namespace quill
