// The edit window: a framed rectangle of the screen that shows and edits
// the lines of a LineList it does not own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bbs/node_number.h"
#include "common/types.h"
#include "editor/lines/line_list.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/notices.h"

namespace quill {

// Where " Send To Node " asks for the node number (bbs/node_number.h), in
// the console window of the editor run: the whole screen.
inline constexpr int NodePromptColumn = 27, NodePromptRow = 16;

struct EditWindow;

// Cells drawn over for a while (a notice under the node prompt, what a
// send tells under the key help), kept to be put back.
struct CellsUnder {
    bool Held = false;
    int Row = 0, Column = 0;
    std::string Cells;  // a character and an attribute each
};

// The message editor's state for the whole run: made once at start-up by
// EditorStartup, handed to the node browser and from it to each editor run.
struct EditorState {
    Attr StartAttr = NormalAttr;      // TextAttr at start-up; a closed window clears the screen in it
    Text SentMarker;                  // not empty: the last send wrote the whole file (to every node)
    Text NodeNumberText;              // at most 3 characters
    bool NodeEntryInsertMode = true;  // the node prompt's Ins, kept from run to run
    // The nodes of this editor run when they were picked before it began:
    // no node prompt then. NodeNumberText is the first; with more than one,
    // F10 writes to each.
    std::vector<Text> SendTo;
    // The text the next editor run opens with (the history's E: a message
    // to write again), in CP437; taken by that run.
    std::vector<Text> Preload;
    // Where the run was started, as the history of sent messages names it:
    // "editor" from the browser, "overview" from the overview.
    const char* Via = "editor";
    // The nodes whose message the last send replaced before the caller saw
    // it ("3", "3, 5"); empty when none. The status line says so while
    // KeysRead() is below ReplacedUntil: until the key after the send.
    Text Replaced;
    std::uint64_t ReplacedUntil = 0;
    const EditWindow* Open = nullptr;  // the window of the run under way, once its frame is drawn
    // The monitor's notices (a caller asks for a chat), the more urgent
    // first: on the frame's top line, or under the node prompt before the
    // frame is drawn.
    std::vector<ScreenNotice> Notices;
    CellsUnder UnderPromptNotices;
    // The name of the caller on a node (from 1), empty for none: the
    // monitor's, which follows USERON.BBS; unset, no name is shown.
    std::function<Text(int node)> CallerName;
};

struct EditWindow {
    Text Title;
    std::uint8_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // the frame's own cells, absolute
    std::uint8_t Rows = 0;       // text rows inside the frame
    std::uint8_t Cols = 0;       // text columns of a line; the last inside column holds none
    std::int16_t TopLine = 1;    // line shown in the first inside row
    std::int16_t CurLine = 1;    // line being edited
    std::uint8_t CursorCol = 1;  // within the edited line, from 1
    std::uint8_t StartCol = 1;
    std::uint8_t ScreenRow = 1;  // inside row showing CurLine
    bool InsertMode = false;
    bool Opened = false;
    SavedScreen WindowScreen;
    IdleRoutine Idle = NoIdle;
    LineList* Lines = nullptr;
    EditorState* Editor = nullptr;  // the editor the window works for; not owned
    KeyCode LastKey = 0;
    // A notice on the frame's bottom line keeps it while KeysRead() is
    // below this: until the next key, the status line leaves it alone.
    std::uint64_t NoticeUntil = 0;
    // What a send says under the key help, and until when (the same way).
    CellsUnder SendNotice;
    std::uint64_t SendNoticeUntil = 0;
    // The cursor's place as the frame's bottom line shows it, and when the
    // status line saw the last key (NowMs) and the keys read then: the
    // place is drawn anew once the keys pause.
    Text ShownPosition;
    std::int64_t LastKeyAt = 0;
    std::uint64_t KeysSeen = 0;
    Text FileName;  // where the next F10 writes, or the file still to load
    Text CutLine;
    // The message as the last send wrote it whole: a text that still gives
    // these bytes has nothing to lose.
    std::string SentBytes;
    // Its lines, which the status line compares with the text while it says
    // the message was sent; and the line being edited as the field editor
    // has it meanwhile (CurLine's), none between two passes.
    std::vector<Text> SentLines;
    const Text* FieldText = nullptr;
    // FileName names a file given on the command line that this editor run
    // has not loaded yet; only then does Process load it.
    bool LoadPending = false;
};

// A line's room in a frame from left to right: the frame's two sides and
// the last inside column hold none.
constexpr int LineWidthOf(int left, int right) { return right - left - 2; }

// Creation sets TextAttr to WindowAttr at once.
EditWindow* NewEditWindow(int left, int top, int right, int bottom, const Text& title, LineList& lines,
                          EditorState& editor);
// Clears the whole screen in the editor's StartAttr and releases the window.
void DisposeEditWindow(EditWindow* window);

// FileName becomes the text in upper case; it is loaded when Process starts.
void SetFileName(EditWindow& window, const Text& name);
// Asks for the node at " Send To Node " (the editor's NodeNumberText)
// unless the run's nodes were picked before, then draws the empty frame.
void OpenWindow(EditWindow& window);
KeyCode LastKey(const EditWindow& window);
// The console window becomes the frame's inside.
void SetInsideWindow(const EditWindow& window);

// Once at start-up, after the screen services: no message sent yet, and
// TextAttr as it is now is the start attribute.
EditorState EditorStartup();

}  // namespace quill
