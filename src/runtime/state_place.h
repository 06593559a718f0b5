// The board's state place: the directory QUILLO_STATE names, else the
// user's own state directory ($XDG_STATE_HOME/quillomatic, else
// ~/.local/state/quillomatic). One a board: every program on it (the
// service, the sysop's terminal) keeps the history and the web's token
// there. A setgid directory is shared with its group: what the programs
// make in it the group may read and write (a secret, the group may only
// read), so that users of that group all keep one state; any other is the
// user's alone (0600 files in a 0700 directory).
#pragma once

#include <sys/types.h>

#include <string>

namespace quill {

// The state place; empty when neither QUILLO_STATE nor the environment
// gives an absolute directory.
std::string StateDirectory();

// Whether the directory is shared with its group: it is setgid.
bool IsSharedDirectory(const std::string& directory);

// The mode of a file made in the directory: 0600 (a secret too) where it is
// the user's alone; 0660, or 0640 for a secret, where it is shared.
mode_t StateFileMode(const std::string& directory, bool secret = false);
// Gives a file just opened in the directory that mode, whatever the umask
// made of it, where the file is the user's own; false when it cannot.
bool FitStateFileMode(int fd, const std::string& directory, bool secret = false);

// Makes a directory for the state and those above it that are missing;
// 0, or the errno of the one that could not be made. The state place that
// QUILLO_STATE names is made shared (02770, the group of the user or of a
// setgid directory above), the directories above it open to all to pass
// (0755); anything else is made private (0700), as the user's own state,
// and the user's own state place is made so even where it was not.
int MakeStateDirectory(const std::string& directory);

}  // namespace quill
