/*
 * Writes text and frames straight into the screen's cell buffer, and saves and restores the whole
 * screen. A saved screen holds both a copy of the cells and a share of the memory budget, and the
 * two are taken and given back together.
 */
#include "screen/draw.h"

#include "runtime/memory.h"
#include "screen/display.h"

namespace quill {

namespace {

void PutChar(std::uint8_t ch, int row, int column, Attr attr) { PutText(Text(1, ch), row, column, attr); }

}  // namespace

void PutText(const Text& text, int row, int column, Attr attr) {
    ScreenBuffer& cells = Screen();
    int offset = CellOffset(column, row);
    // A cell is two bytes, the character and then its attribute. Text that starts before the
    // buffer loses its first characters, and text that runs past the end is cut.
    for (std::size_t i = 0; i < text.size(); ++i, offset += 2) {
        if (offset < 0) continue;
        if (offset >= ScreenBytes) break;
        cells[static_cast<std::size_t>(offset)] = text[i];
        cells[static_cast<std::size_t>(offset) + 1] = attr;
    }
}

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

bool SaveScreen(SavedScreen& saved) {
    // TakeMemory is asked last, so that a refusal by an earlier test leaves nothing to give back.
    // A screen already saved is not overwritten.
    if (saved.Copy || LargestFreeBlock() <= ScreenBytes || !TakeMemory(ScreenBytes)) return false;
    saved.Copy = std::make_unique<ScreenBuffer>(Screen());
    saved.Window = GetWindow();
    saved.CursorX = static_cast<std::uint8_t>(WhereX());
    saved.CursorY = static_cast<std::uint8_t>(WhereY());
    saved.Shape = GetCursorShape();
    saved.TextAttr = TextAttr;
    return true;
}

SavedScreen::~SavedScreen() { ReleaseScreen(*this); }

void ReleaseScreen(SavedScreen& saved) {
    // Copy tells whether the budget is held, so a second release, such as the destructor's after
    // RestoreScreen, does nothing.
    if (!saved.Copy) return;
    saved.Copy.reset();
    GiveMemory(ScreenBytes);
}

void RestoreScreen(SavedScreen& saved) {
    if (!saved.Copy) return;
    Screen() = *saved.Copy;
    ReleaseScreen(saved);
    // The window comes before the cursor, whose position was read with that window in force.
    SetWindow(saved.Window.Left, saved.Window.Top, saved.Window.Right, saved.Window.Bottom);
    GotoXY(saved.CursorX, saved.CursorY);
    SetCursorShape(saved.Shape);
    TextAttr = saved.TextAttr;
}

}  // namespace quill
