#include "editor/window_view.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

// The title and the status text stand from the frame's third column.
constexpr int FrameTextOffset = 2;

// Past a blank typed after a full line the cursor waits a column further
// on than it shows; the position says where it shows.
Text PositionText(const EditWindow& window) {
    const int column = std::min(window.CursorCol - window.StartCol + 1, window.Cols + 1);
    return Text(" Ln ") + Text(std::to_string(window.CurLine)) + " Col " + Text(std::to_string(column)) +
           (window.InsertMode ? " INS " : " OVR ");
}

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
    // Refused copies can count the list past its capacity; the slots end
    // there all the same, and a line past them could not be stored.
    const int last = std::min<int>(window.Lines->Count, window.Lines->Capacity);
    if (top > last - window.Rows) top = last - window.Rows;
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

namespace {

// The top line's room right of the title, as far from the corner as the
// title is from its own: where the target and an outside notice stand.
struct TopRoom {
    int First, Last;
};
TopRoom RoomRightOfTitle(const EditWindow& window) {
    return {window.Left + FrameTextOffset + static_cast<int>(window.Title.size()) + 1,
            window.Right - FrameTextOffset};
}

}  // namespace

Text TargetText(const EditorState& editor) {
    if (editor.SendTo.size() > 1) return Text(" to ") + Text(std::to_string(editor.SendTo.size())) + " nodes ";
    if (editor.NodeNumberText.empty()) return {};
    const Text name = editor.CallerName ? editor.CallerName(NodeOf(editor.NodeNumberText.view())) : Text();
    return Text(" to Node ") + editor.NodeNumberText + (name.empty() ? Text() : Text(": ") + name) + " ";
}

void DrawActiveFrame(const EditWindow& window) {
    EditorState& editor = *window.Editor;
    // Drawn over below: what was under it is what is drawn now.
    const Text notice = editor.Notice.Words;
    editor.Notice = {};
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, FieldAttr);
    PutText(window.Title, window.Top, window.Left + FrameTextOffset, FieldAttr);
    const TopRoom room = RoomRightOfTitle(window);
    Text target = TargetText(editor);
    // A name too long for the room keeps its start and the closing blank.
    if (static_cast<int>(target.size()) > room.Last - room.First + 1)
        target = target.Sub(0, static_cast<std::size_t>(std::max(0, room.Last - room.First))) + " ";
    PutText(target, window.Top, room.Last - static_cast<int>(target.size()) + 1, FieldAttr);
    if (!notice.empty()) ShowOutsideNotice(editor, notice);
}

void ShowFrameNotice(EditWindow& window, const Text& notice) {
    PutText(Overlay(notice, FillText(window.Cols, ' '), 1), window.Bottom, window.Left + 1, YellowOnBlue);
    window.NoticeUntil = KeysRead() + 1;
}

// Draws shown at the notice's place, keeping the cells under it.
void LayOver(OutsideNotice& notice, const Text& words, const Text& shown) {
    notice.Under.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int at = CellOffset(notice.Column + static_cast<int>(i), notice.Row);
        notice.Under.push_back(static_cast<char>(Screen()[at]));
        notice.Under.push_back(static_cast<char>(Screen()[at + 1]));
    }
    notice.Words = words;
    PutText(shown, notice.Row, notice.Column, YellowOnBlue);
}

// The cells under the notice, as they were.
void PutBack(OutsideNotice& notice) {
    if (notice.Words.empty()) return;
    for (std::size_t i = 0; i + 1 < notice.Under.size(); i += 2)
        PutText(Text(1, static_cast<std::uint8_t>(notice.Under[i])), notice.Row,
                notice.Column + static_cast<int>(i / 2), static_cast<Attr>(notice.Under[i + 1]));
    notice = {};
}

void ShowOutsideNotice(EditorState& editor, const Text& words) {
    TakeOffOutsideNotice(editor);
    if (words.empty()) return;
    Text shown = " " + words + " ";
    OutsideNotice& notice = editor.Notice;
    if (editor.Open != nullptr) {
        const EditWindow& window = *editor.Open;
        const TopRoom room = RoomRightOfTitle(window);
        shown = shown.Sub(0, static_cast<std::size_t>(std::max(0, room.Last - room.First + 1)));
        notice.Row = window.Top;
        notice.Column = room.Last - static_cast<int>(shown.size()) + 1;
    } else {
        notice.Row = NodePromptRow + 1;
        notice.Column = NodePromptColumn;
        shown = shown.Sub(0, static_cast<std::size_t>(ScreenCols - NodePromptColumn));
    }
    LayOver(notice, words, shown);
}

void TakeOffOutsideNotice(EditorState& editor) { PutBack(editor.Notice); }

void ShowSendNotice(EditWindow& window, const Text& words) {
    PutBack(window.SendNotice);
    OutsideNotice& notice = window.SendNotice;
    notice.Row = window.Bottom + SendNoticeBelowFrame;
    notice.Column = window.Left;
    LayOver(notice, words, (" " + words + " ").Sub(0, static_cast<std::size_t>(ScreenCols - notice.Column + 1)));
    window.SendNoticeUntil = KeysRead() + 1;
}

Text SentStatusText(const EditorState& editor, bool replaced) {
    const bool many = editor.SendTo.size() > 1;
    Text said = many ? Text(" Message Sent to ") + Text(std::to_string(editor.SendTo.size())) + " nodes!"
                     : Text(" Message Sent to Node ") + editor.NodeNumberText + "!";
    if (replaced && !editor.Replaced.empty())
        said += many ? Text(" Replaced unseen: ") + editor.Replaced : Text(" It replaced one not yet seen.");
    return said;
}

IdleAfter ShowStatusLine::operator()() const {
    EditWindow& window = *Window;
    const EditorState& editor = *window.Editor;
    if (KeysRead() >= window.SendNoticeUntil) PutBack(window.SendNotice);
    if (KeysRead() < window.NoticeUntil) return IdleAfter::NextKey;
    // On the frame's bottom side from its third column, a column short of
    // the line's end.
    const int status_row = window.Bottom, status_col = window.Left + FrameTextOffset;
    // The whole side between the corners, so that nothing of a longer text
    // before stays behind.
    PutText(FillText(window.Right - window.Left - 1, FrameGlyphs.Horizontal), status_row, window.Left + 1, FieldAttr);
    Text status;
    if (!editor.SentMarker.empty())
        status = SentStatusText(editor, KeysRead() < editor.ReplacedUntil).Sub(0, window.Cols - 1u);
    PutText(status, status_row, status_col, YellowOnBlue);
    // The place follows the cursor once typing pauses: drawn after every key
    // it would cost a typed character many times its own byte.
    IdleAfter after = IdleAfter::NextKey;
    const Text position = PositionText(window);
    if (window.ShownPosition.empty() || window.PositionKeys == KeysRead()) {
        window.ShownPosition = position;
    } else if (position != window.ShownPosition) {
        window.PositionKeys = KeysRead();
        after = IdleAfter::CallOncePaused;
    }
    const Text& shown = window.ShownPosition;
    const int position_col = window.Right - FrameTextOffset - static_cast<int>(shown.size()) + 1;
    if (status_col + static_cast<int>(status.size()) < position_col)
        PutText(shown, status_row, position_col, FieldAttr);
    return after;
}

void KeepCursorOffLastColumn(EditWindow& window) {
    if (window.CursorCol == window.Cols &&
        TrimRight(GetLine(*window.Lines, window.CurLine)).size() + 1 < window.Cols)
        window.CursorCol = static_cast<std::uint8_t>(window.Cols + 1);
}

bool RoomBelow(const EditWindow& window) { return window.CurLine < window.Lines->Capacity; }

bool ListFull(const EditWindow& window) { return window.Lines->Count >= window.Lines->Capacity; }

bool RoomForLine(const EditWindow& window) {
    if (!ListFull(window)) return true;
    Bell();
    return false;
}

}  // namespace quill
