// The board's events as programs take them: the objects of --watch --json
// and of the web's event stream, the lines of --watch, and the settings
// an alert program finds in its environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bbs/board_watch.h"

namespace quill {

// "online", "offline", "status", "chat", "read", "replaced".
const char* EventName(BoardEvent::Kind kind);
// Whether the sysop's alert program runs for it: a chat request and a
// message read.
bool RunsAlert(BoardEvent::Kind kind);

// {"time","event","node","name","status","status_text"} with what applies
// (a read message its "after" in seconds where known, and its "id"), in
// UTF-8, on one line with its line end.
std::string EventJson(const BoardEvent& event);

// One line for people, in the terminal's charset, with no control byte:
// "2026-12-25T07:15:30+01:00 node 3 online: Ann (Browsing in Menus)".
std::string EventText(const BoardEvent& event);

// QUILLO_EVENT, QUILLO_NODE, QUILLO_NAME, QUILLO_STATUS_TEXT, QUILLO_TIME
// (the names in UTF-8, never to be read by a shell).
std::vector<std::pair<std::string, std::string>> EventEnvironment(const BoardEvent& event);

}  // namespace quill
