// The program's main line: start-up, then the node browser until Quit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/key_actions.h"
#include "runtime/file_watch.h"

namespace quill {

struct EditorState;

// Runs after the console, the screen services and the editor's start-up,
// whose editor writes the messages. Returns after Quit; halts with 1 when
// USERON.BBS cannot be opened and with the I/O error code when its first
// read fails (100 for a file without one whole record), or its close.
//
// Once the screen is up no state of the file ends the run: the panel shows
// the record as the file was last read whole, and follows it while it
// waits for a key and at every key. A change that alters the record on
// show redraws it, one that does not draws nothing, and a new file renamed
// over the old one is opened in its place; a node the file no longer holds
// says so on the panel, and what is wrong with the file is told on row 17
// while it lasts, as a chat request is while it stands. L opens the
// overview of every node (monitor/overview.h). The watch's mode is for the
// tests of its fallback.
// The browser's keys as its help and the manual page tell them.
std::vector<KeyHelpLine> BrowserKeys();

enum class FirstScreen : std::uint8_t { Browser, Overview };
void RunNodeMonitor(EditorState& editor, FileWatch::Mode watch_mode = FileWatch::Mode::Auto,
                    FirstScreen first = FirstScreen::Browser, const std::string& on_event = {});

}  // namespace quill
