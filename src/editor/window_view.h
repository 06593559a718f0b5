// The edit window's view of its text: what the window shows of the list,
// the line moves that scroll it, the frame and what the frame's bottom line
// tells the sysop, the room checks and the bell. The commands above it (the
// command loop, the wrap, the import, the send) draw through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/text.h"
#include "draw/notices.h"
#include "editor/edit_window.h"

namespace quill {

void Bell();

// Rewrites every inside row from TopLine on, in the attribute in force;
// rows past the text come out blank. The cursor stays hidden until the
// field editor shows it again.
void RedrawText(const EditWindow& window);

// The moves keep ScreenRow = CurLine - TopLine + 1 inside the window and
// redraw only when the text scrolls.
void LineUp(EditWindow& window);
// Held back for Down one past the text; refused with the bell at the
// list's end. Enter and Right go on to column 1.
void LineDown(EditWindow& window);
void PageUp(EditWindow& window);
void PageDown(EditWindow& window);
void GoTop(EditWindow& window);

// The frame and title of the window while its command loop runs, and
// right of the title the monitor's notices and to whom the message goes
// (TargetForms), as many as the room holds, at its right end.
void DrawActiveFrame(const EditWindow& window);

// To whom the message goes, in its forms from the longest: "to Node 3:
// Sandra Kowalski" (the caller as the editor's CallerName names them now,
// none for an idle node), its start as far as room cells take it, "to Node
// 3"; "to Nodes 2, 5, 7", "to 3 nodes" when the run writes to several; none
// before a node is known.
std::vector<Text> TargetForms(const EditorState& editor, int room);

// A text the width of the window's line, laid over blanks, on the frame's
// bottom line in yellow on blue: how the editor tells the sysop something.
// It stays there until the next key; the status line comes back after it.
void ShowFrameNotice(EditWindow& window, const Text& notice);

// The notices from outside the editor (the monitor's: a caller asks for a
// chat), the more urgent first: on the frame's top line before the target
// once the window is drawn, under the node prompt before, over the cells
// there, which come back when they go. Only cells are drawn, so that the
// cursor and TextAttr stay the editor's. None takes them off. Gives which
// of them show (the room may not hold them all).
std::vector<std::size_t> ShowOutsideNotices(EditorState& editor, std::vector<ScreenNotice> notices);

// Under the key help, from the frame's left column: what a send tells of
// a message that went out to nodes nobody is on (bbs/node_message.h), until
// the next key; the cells under it come back then.
inline constexpr int SendNoticeBelowFrame = 2;
void ShowSendNotice(EditWindow& window, const Text& words);

// What the status line says once the last send went out: " Message Sent
// to Node <n>!", or to how many nodes; with replaced, also whether it
// replaced a message the caller had not seen yet.
Text SentStatusText(const EditorState& editor, bool replaced);

// The command loop's idle routine, on the frame's bottom line: once the
// editor's last send went out, its SentStatusText from the line's third
// column, a column short of the line's end; what the send replaced only
// until the next key. The position stands at the line's right end, as far
// from the corner as the text from its own, where it leaves a frame cell
// free after the text: " Ln 12 Col 34 INS " (OVR in overwrite mode), the
// column the one the cursor shows on, drawn once the keys pause (within a
// frame of the last key); while the editor's last send went out,
// its words only while the text is the one sent. A notice on the line
// holds it until the next key. It draws only cells and never moves the
// cursor.
struct ShowStatusLine {
    explicit ShowStatusLine(EditWindow& window) : Window(&window) {}
    IdleAfter operator()() const;

    EditWindow* Window;
};

// The field editor takes a cursor on the line's last column as the call
// for the end of the text, which would put it back over blanks typed
// before it; a cursor placed there on a line shorter than that stands just
// past the line instead, where the next character types the same.
void KeepCursorOffLastColumn(EditWindow& window);

// Line CurLine + 1 is within the list.
bool RoomBelow(const EditWindow& window);
// Every slot of the list is counted.
bool ListFull(const EditWindow& window);
// True when the list can take one more line; otherwise rings the bell.
bool RoomForLine(const EditWindow& window);
// The bell, and "The message is full: 700 lines" on the frame's bottom line
// until the next key: text refused at the list's end, typed or pasted.
void TellMessageFull(EditWindow& window);

}  // namespace quill
