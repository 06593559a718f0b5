#include "editor/window_view.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/notices.h"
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
// title is from its own: where the target and the monitor's notices stand.
struct TopRoom {
    int First, Last;
    int Width() const { return Last - First + 1; }
};
TopRoom RoomRightOfTitle(const EditWindow& window) {
    return {window.Left + FrameTextOffset + static_cast<int>(window.Title.size()) + 1,
            window.Right - FrameTextOffset};
}

Attr NoticeAttr(const ScreenNotice& notice) { return notice.Look == NoticeLook::Alarm ? AlarmNoticeAttr : YellowOnBlue; }

// Keeps the cells of a stretch of a row, to put back.
void KeepUnder(CellsUnder& under, int row, int column, int width) {
    under.Held = true;
    under.Row = row;
    under.Column = column;
    under.Cells.clear();
    for (int i = 0; i < width; ++i) {
        const int at = CellOffset(column + i, row);
        under.Cells.push_back(static_cast<char>(Screen()[at]));
        under.Cells.push_back(static_cast<char>(Screen()[at + 1]));
    }
}

void PutBack(CellsUnder& under) {
    if (!under.Held) return;
    for (std::size_t i = 0; i + 1 < under.Cells.size(); i += 2)
        PutText(Text(1, static_cast<std::uint8_t>(under.Cells[i])), under.Row,
                under.Column + static_cast<int>(i / 2), static_cast<Attr>(under.Cells[i + 1]));
    under = {};
}

// Right of the title: the notices and then the target, as many as the room
// holds and in the forms it holds, at its right end; frame between them.
// Gives which notices show.
std::vector<std::size_t> DrawTopRight(const EditWindow& window) {
    const EditorState& editor = *window.Editor;
    const TopRoom room = RoomRightOfTitle(window);
    std::vector<ScreenNotice> shown = editor.Notices;
    const std::vector<Text> target = TargetForms(editor, room.Width() - 2);
    if (!target.empty()) shown.push_back({target, NoticeLook::Plain});
    const std::vector<FittedNotice> fitted = FitNotices(shown, room.Width(), 1);
    PutText(FillText(room.Width(), FrameGlyphs.Horizontal), window.Top, room.First, FieldAttr);
    int column = room.Last - FittedWidth(fitted, 1) + 1;
    std::vector<std::size_t> told;
    for (const FittedNotice& notice : fitted) {
        const bool is_target = notice.Index == editor.Notices.size();
        PutText(notice.Shown, window.Top, column, is_target ? FieldAttr : NoticeAttr(shown[notice.Index]));
        if (!is_target) told.push_back(notice.Index);
        column += static_cast<int>(notice.Shown.size()) + 1;
    }
    return told;
}

// Under the node prompt, before the frame is drawn, over the cells there.
std::vector<std::size_t> DrawUnderPrompt(EditorState& editor) {
    PutBack(editor.UnderPromptNotices);
    const int row = NodePromptRow + 1;
    const std::vector<FittedNotice> fitted = FitNotices(editor.Notices, ScreenCols - NodePromptColumn + 1, 1);
    if (fitted.empty()) return {};
    KeepUnder(editor.UnderPromptNotices, row, NodePromptColumn, FittedWidth(fitted, 1));
    int column = NodePromptColumn;
    std::vector<std::size_t> told;
    for (const FittedNotice& notice : fitted) {
        if (column > NodePromptColumn) PutText(" ", row, column - 1, YellowOnBlue);
        PutText(notice.Shown, row, column, NoticeAttr(editor.Notices[notice.Index]));
        told.push_back(notice.Index);
        column += static_cast<int>(notice.Shown.size()) + 1;
    }
    return told;
}

}  // namespace

std::vector<Text> TargetForms(const EditorState& editor, int room) {
    if (editor.SendTo.size() > 1) {
        Text nodes("to Nodes ");
        for (std::size_t i = 0; i < editor.SendTo.size(); ++i) nodes += (i > 0 ? ", " : "") + editor.SendTo[i];
        return {nodes, Text("to ") + Text(std::to_string(editor.SendTo.size())) + " nodes"};
    }
    if (editor.NodeNumberText.empty()) return {};
    const Text node = Text("to Node ") + editor.NodeNumberText;
    const Text name = editor.CallerName ? editor.CallerName(NodeOf(editor.NodeNumberText.view())) : Text();
    if (name.empty()) return {node};
    const Text named = node + ": " + name;
    // A name too long for the room keeps its start.
    if (static_cast<int>(named.size()) <= room || static_cast<int>(node.size()) + 3 > room) return {named, node};
    return {named, named.Sub(0, static_cast<std::size_t>(room)), node};
}

void DrawActiveFrame(const EditWindow& window) {
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, FieldAttr);
    PutText(window.Title, window.Top, window.Left + FrameTextOffset, FieldAttr);
    DrawTopRight(window);
}

void ShowFrameNotice(EditWindow& window, const Text& notice) {
    PutText(Overlay(notice, FillText(window.Cols, ' '), 1), window.Bottom, window.Left + 1, YellowOnBlue);
    window.NoticeUntil = KeysRead() + 1;
}

std::vector<std::size_t> ShowOutsideNotices(EditorState& editor, std::vector<ScreenNotice> notices) {
    editor.Notices = std::move(notices);
    if (editor.Open != nullptr) return DrawTopRight(*editor.Open);
    return DrawUnderPrompt(editor);
}

void ShowSendNotice(EditWindow& window, const Text& words) {
    PutBack(window.SendNotice);
    const Text shown = (" " + words + " ").Sub(0, static_cast<std::size_t>(ScreenCols - window.Left + 1));
    KeepUnder(window.SendNotice, window.Bottom + SendNoticeBelowFrame, window.Left, static_cast<int>(shown.size()));
    PutText(shown, window.SendNotice.Row, window.SendNotice.Column, YellowOnBlue);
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

namespace {

// The text is what the last send wrote: line for line, the one being
// edited as the field editor has it.
bool TextAsSent(const EditWindow& window) {
    const LineList& lines = *window.Lines;
    const int last = std::max<int>(std::min<int>(lines.Count + 1, lines.Capacity),
                                   static_cast<int>(window.SentLines.size()));
    for (int slot = 1; slot <= last; ++slot) {
        const Text line = slot == window.CurLine && window.FieldText != nullptr ? *window.FieldText
                                                                               : GetLine(lines, slot);
        const auto at = static_cast<std::size_t>(slot - 1);
        if (TrimRight(line) != (at < window.SentLines.size() ? TrimRight(window.SentLines[at]) : Text())) return false;
    }
    return true;
}

}  // namespace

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
    if (!editor.SentMarker.empty() && TextAsSent(window))
        status = SentStatusText(editor, KeysRead() < editor.ReplacedUntil).Sub(0, window.Cols - 1u);
    PutText(status, status_row, status_col, YellowOnBlue);
    // The place follows the cursor once the keys pause: drawn after every
    // key that streams in (a paste sent as keys), it would cost each key
    // many times its own bytes.
    IdleAfter after = IdleAfter::NextKey;
    const Text position = PositionText(window);
    const std::int64_t now = NowMs();
    // A key that comes after a pause starts no stream.
    bool paused = now - window.LastKeyAt >= KeysPauseMs;
    if (window.KeysSeen != KeysRead()) {
        window.KeysSeen = KeysRead();
        window.LastKeyAt = now;
    }
    if (position != window.ShownPosition) {
        if (window.ShownPosition.empty() || paused || now - window.LastKeyAt >= KeysPauseMs) {
            window.ShownPosition = position;
        } else {
            after = IdleAfter::CallOncePaused;
        }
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

void TellMessageFull(EditWindow& window) {
    Bell();
    ShowFrameNotice(window, Text("The message is full: ") + Text(std::to_string(window.Lines->Capacity)) + " lines");
}

bool RoomForLine(const EditWindow& window) {
    if (!ListFull(window)) return true;
    Bell();
    return false;
}

}  // namespace quill
