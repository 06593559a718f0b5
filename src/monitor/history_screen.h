// The messages sent, on the whole screen in the overview's frame and
// colours: newest first, when each was sent, to which node and caller,
// its first line and what became of it. Enter shows a message whole; E
// opens the editor with its text for the same node, to send it again or
// change it first.
#pragma once

#include <vector>

#include "common/key_actions.h"
#include "monitor/status_watch.h"

namespace quill {

struct EditorState;

// Runs over the screen it is opened on and gives it back as it was; the
// board is followed meanwhile, and the list with the history as other
// programs write it.
void RunHistoryScreen(StatusWatch& status, EditorState& editor);

// Its keys as its help and the manual page tell them.
std::vector<KeyHelpLine> HistoryKeys();

}  // namespace quill
