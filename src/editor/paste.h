// A paste in the editor: the terminal's text put in at the cursor in one
// step, its line ends as Enter, its lines wrapped as typing wraps them.
#pragma once

#include <string_view>

#include "editor/edit_window.h"

namespace quill {

// Puts text (code page 437, CR a line end, no other control) in front of
// the cursor, in either typing mode: the line splits at the cursor, the
// pasted lines go in between, each line longer than the window's line
// breaks at its last blank that leaves it within the line (or at the line's
// end where it has none), and the cursor stands after the last character
// pasted. The text is drawn once. Where the list cannot take every line,
// the paste keeps what fits, the bell rings and the frame line says the
// message is full, and nothing already there is lost.
void PasteText(EditWindow& window, std::string_view text);

// The paste ReadKey gave last.
void PasteTaken(EditWindow& window);

}  // namespace quill
