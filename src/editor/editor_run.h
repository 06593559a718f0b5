// One editor run, started from the node browser.
#pragma once

#include <vector>

#include "bbs/message_text.h"
#include "editor/edit_window.h"

namespace quill {

// The run's list and window: 700 lines, framed from column 9 row 3 to
// column 70 row 19 (absolute).
inline constexpr int EditorListCapacity = MessageCapacity;
inline constexpr int EditorFrameLeft = 9, EditorFrameTop = 3, EditorFrameRight = 70, EditorFrameBottom = 19;
inline constexpr const char* EditorTitle = " Quillomat Editor ";
inline constexpr int EditorLineWidth = LineWidthOf(EditorFrameLeft, EditorFrameRight);
static_assert(EditorLineWidth == MessageWidth, "the frame holds a message's lines as the shell sends them");

// Writes a message in a new window on a new list, for the editor of the
// whole run, and puts the screen it started on back at the end. Nodes (from
// 1) picked before: no node prompt, and F10 writes to each of them; none:
// the prompt asks.
void RunEditor(EditorState& editor, const std::vector<int>& nodes = {});

}  // namespace quill
