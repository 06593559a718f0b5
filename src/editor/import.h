// Loading a prepared text file into the editor.
#pragma once

#include <vector>

#include "common/key_actions.h"
#include "editor/edit_window.h"
#include "bbs/config.h"
#include "bbs/file_problem.h"
#include "runtime/files.h"

namespace quill {

// How the reading of a file into the list ended.
struct ImportResult {
    bool Whole = true;  // false: the list was full before the file ended
    int Error = 0;      // the DOS code of a failed read
    bool Cut = false;   // lines too long: the reading stopped at its bound
};

// The file's text from line 1 on, as F9 loads it: in CP437 (a UTF-8 file
// converted), each line split to cols, as many lines as the list holds.
ImportResult ReadMessageText(TextInFile& file, LineList& lines, int cols);

// F9: a CONFIG.RA that cannot be read does not keep the file out.
void ImportFile(EditWindow& window);
Text AskFileName(EditWindow& window);
// The file-name prompt's keys as its F1 shows them.
std::vector<KeyHelpLine> FileNamePromptKeys();
// The load at the editor's start ends the run on a CONFIG.RA that cannot
// be read, as it always has; F9 loads the file all the same.
void LoadFile(EditWindow& window, OnFailure on_config_failure = OnFailure::EndRun);
// That end: exit code 1 and two lines at the cursor, with a third that
// names the drive to map where that is the cause; the DOS code of a read
// that fails, 100 for a file shorter than its record.
[[noreturn]] void EndRunOnConfig(const ConfigRead& read);

}  // namespace quill
