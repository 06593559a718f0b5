// The board's events as programs take them: the objects of --watch --json
// and of the web's event stream, the lines of --watch, and the settings
// an alert program finds in its environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bbs/board_watch.h"

namespace quill {

// One table of the kinds (board_events.cpp) gives each its name, whether
// the alert program runs for it, what it carries and its line for people.

// "online", "offline", "status", "chat", "read", "replaced".
const char* EventName(BoardEvent::Kind kind);
// Whether the sysop's alert program runs for it: a chat request and a
// message read.
bool RunsAlert(BoardEvent::Kind kind);

// {"time","event","node"} and what the kind carries: the caller's fields
// that an event carries (bbs/node_fields.h), or for a message its "id",
// "after" in seconds where known and, read, the "name" of the caller on
// the node (null for none); in UTF-8, on one line with its line end.
std::string EventJson(const BoardEvent& event);

// One line for people, in the terminal's charset, with no control byte:
// "2026-12-25T07:15:30+01:00 node 3 online: Ann (Browsing in Menus)",
// "... node 3 read: Ann read the message 4m after it was sent".
std::string EventText(const BoardEvent& event);

// The event's JSON as settings for an alert program: each key as
// QUILLO_<KEY> (QUILLO_EVENT, QUILLO_NODE, QUILLO_NAME, ...), texts in
// UTF-8 and never to be read by a shell, a null empty.
std::vector<std::pair<std::string, std::string>> EventEnvironment(const BoardEvent& event);

}  // namespace quill
