// One editor run, started from the node browser.
#pragma once

#include "editor/edit_window.h"

namespace quill {

// Writes a message in a new window on a new list, for the editor of the
// whole run, and puts the screen it started on back at the end.
void RunEditor(EditorState& editor);

}  // namespace quill
