// Loading a prepared text file into the editor.
#pragma once

#include "editor/edit_window.h"

namespace quill {

void ImportFile(EditWindow& window);
Text AskFileName(EditWindow& window);
void LoadFile(EditWindow& window);

}  // namespace quill
