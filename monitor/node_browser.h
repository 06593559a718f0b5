// The program's main line: start-up, then the node browser until Quit.
#pragma once

#include "common/text.h"

namespace quill {

struct EditorState;

// Where USERON.BBS is: in the directory RA names, or / when RA is unset.
Text FindUserOnPath();

// Runs after the console, the screen services and the editor's start-up,
// whose editor writes the messages. Returns after Quit; halts with 1 when
// USERON.BBS cannot be opened and with the I/O error code when a later
// seek, read or close fails (100 for a read short of a whole record).
void RunNodeMonitor(EditorState& editor);

}  // namespace quill
