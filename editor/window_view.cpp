/*
 * Moves the edit window's cursor by line and page and paints its text, frame, notices and status
 * line. The moves change CurLine, TopLine and ScreenRow together so that CurLine stays TopLine +
 * ScreenRow - 1, and call RedrawText when the top line may have changed. Notices and the status
 * line both go on the frame's bottom row, so a later one writes over an earlier one.
 */
#include "editor/window_view.h"

#include "console/console.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

// The title and the status text stand from the frame's third column.
constexpr int FrameTextOffset = 2;

}  // namespace

void Bell() { WriteChar(Control::Bell); }

void RedrawText(const EditWindow& window) {
    HideCursor();
    for (int row = 1; row <= window.Rows; ++row) {
        GotoXY(1, row);
        ClearToEol();
        WriteGlyphs(GetLine(*window.Lines, window.TopLine + row - 1).Sub(0, window.Cols));
    }
}

void LineUp(EditWindow& window) {
    if (window.CurLine <= 1) return;
    --window.CurLine;
    if (window.ScreenRow > 1) {
        --window.ScreenRow;
        return;
    }
    window.TopLine = static_cast<std::int16_t>(window.TopLine > 1 ? window.TopLine - 1 : 1);
    RedrawText(window);
}

// Down stops one line past Count, while other keys can go on to Capacity, where the bell sounds.
void LineDown(EditWindow& window) {
    if (window.LastKey == Keys::Down && window.CurLine >= window.Lines->Count + 1) return;
    if (!RoomBelow(window)) {
        Bell();
        // Right stays just past the field; the last column itself would
        // send the field editor to the end of the text.
        if (window.CursorCol > window.Cols) window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
        return;
    }
    ++window.CurLine;
    ++window.ScreenRow;
    // With Rows 20, a step from row 20 gives 21: the text scrolls by one and the row returns to
    // 20.
    if (window.ScreenRow > window.Rows) {
        ++window.TopLine;
        window.ScreenRow = window.Rows;
        RedrawText(window);
    }
    if (window.LastKey == Keys::Enter || window.LastKey == Keys::Right) window.CursorCol = 1;
}

void PageUp(EditWindow& window) {
    int offset = window.CurLine - window.TopLine;
    int top = window.TopLine - window.Rows;
    window.TopLine = static_cast<std::int16_t>(top < 1 ? 1 : top);
    window.CurLine = static_cast<std::int16_t>(window.TopLine + offset);
    RedrawText(window);
}

void PageDown(EditWindow& window) {
    int offset = window.CurLine - window.TopLine;
    int top = window.TopLine + window.Rows;
    if (top > window.Lines->Count - window.Rows) top = window.Lines->Count - window.Rows;
    // A text shorter than the window gives a top below 1: 5 lines less 20 rows is -15.
    if (top < 1) top = 1;
    window.TopLine = static_cast<std::int16_t>(top);
    window.CurLine = static_cast<std::int16_t>(top + offset);
    RedrawText(window);
}

void GoTop(EditWindow& window) {
    window.CurLine = window.TopLine = 1;
    window.ScreenRow = 1;
    RedrawText(window);
}

void DrawActiveFrame(const EditWindow& window) {
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, FieldAttr);
    PutText(window.Title, window.Top, window.Left + FrameTextOffset, FieldAttr);
}

void ShowFrameNotice(const EditWindow& window, const Text& notice) {
    // The blanks wipe what a longer earlier notice left.
    PutText(Overlay(notice, FillText(window.Cols, ' '), 1), window.Bottom, window.Left + 1, YellowOnBlue);
}

// The position is fixed here, but SentMarker is read afresh on each call.
ShowStatusLine::ShowStatusLine(const EditWindow& window)
    : Editor(window.Editor),
      StatusCol(static_cast<std::uint8_t>(window.Left + FrameTextOffset)),
      StatusRow(window.Bottom) {}

IdleAfter ShowStatusLine::operator()() const {
    Text status;
    if (!Editor->SentMarker.empty()) status = Text(" Message Sent to Node ") + Editor->NodeNumberText + "!";
    PutText(status, StatusRow, StatusCol, YellowOnBlue);
    return IdleAfter::NextKey;
}

bool RoomBelow(const EditWindow& window) { return window.CurLine < window.Lines->Capacity; }

bool RoomForLine(const EditWindow& window) {
    if (window.Lines->Count < window.Lines->Capacity) return true;
    Bell();
    return false;
}

}  // namespace quill
