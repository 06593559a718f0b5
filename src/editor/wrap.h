// Moving words across line ends: split, wrap, reformat.
#pragma once

#include "editor/edit_window.h"

namespace quill {

void SplitLine(EditWindow& window);
// True when a wrap of the current line can be done without a line past the
// list's capacity.
bool WrapFits(const EditWindow& window);
// False, changing nothing, when it does not fit.
bool WordWrap(EditWindow& window);
int ReformatParagraph(EditWindow& window, int start_line);
void ReformatAll(EditWindow& window);
void SplitLongLine(EditWindow& window, Text& text, int line);
// The same on a list with lines cols wide, for a text read without a window.
void SplitLongLine(LineList& lines, int cols, Text& text, int line);

}  // namespace quill
