// The edit window's command loop and the line commands it shares with the
// wrap, the reformat and the import.
#pragma once

#include "editor/edit_window.h"

namespace quill {

// Edits until a key without a command; LastKey tells which.
void Process(EditWindow& window);

// The idle routine: the sent notice on the frame's bottom line.
void ShowStatusLine();

void RedrawText(EditWindow& window);
void LineUp(EditWindow& window);
void LineDown(EditWindow& window);
void PageUp(EditWindow& window);
void PageDown(EditWindow& window);
void GoTop(EditWindow& window);
void CutCurrentLine(EditWindow& window);
void PasteCutLine(EditWindow& window);
void EnterKey(EditWindow& window);
void BackspaceAtStart(EditWindow& window);
void ClearText(EditWindow& window);

// The frame and title of the window while its command loop runs; also
// what takes a notice off the frame line.
void DrawActiveFrame(const EditWindow& window);

// A text the width of the window's line, laid over blanks, on the frame's
// bottom line in yellow on blue: how the editor tells the sysop something.
void ShowFrameNotice(const EditWindow& window, const Text& notice);

// True when the list can take one more line; otherwise rings the bell.
bool RoomForLine(const EditWindow& window);

}  // namespace quill
