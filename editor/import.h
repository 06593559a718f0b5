// Loading a prepared text file into the editor.
#pragma once

#include "editor/edit_window.h"
#include "editor/node_message.h"

namespace quill {

// F9: a CONFIG.RA that cannot be read does not keep the file out.
void ImportFile(EditWindow& window);
Text AskFileName(EditWindow& window);
// The load at the editor's start ends the run on a CONFIG.RA that cannot
// be read, as it always has; F9 loads the file all the same.
void LoadFile(EditWindow& window, ConfigFailure on_config_failure = ConfigFailure::EndRun);

}  // namespace quill
