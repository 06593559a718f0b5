// The edit window's command loop: the field editor edits the current line,
// and the key it gives back picks the command, from the line commands here
// and the wrap, the import and the send below.
#pragma once

#include <vector>

#include "editor/edit_window.h"

namespace quill {

// Edits until a key without a command; LastKey tells which.
void Process(EditWindow& window);

// The keys the loop's table has a command for; the characters that do not
// fit, and Ctrl-Backspace, go to the wrap besides.
std::vector<KeyCode> CommandKeys();

}  // namespace quill
