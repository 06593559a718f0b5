// The board as the monitor's screens follow it for the whole run (the
// watch itself, bbs/board_watch.h), and the one waiting loop of those
// screens: keys, the watch, the notice row and a screen's own timer.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbs/board_watch.h"
#include "runtime/alert_program.h"
#include "common/keys.h"
#include "common/text.h"
#include "draw/notices.h"

namespace quill {

struct EditorState;

struct StatusWatch {
    // on_event: the sysop's program for each chat request and message
    // read (runtime/alert_program.h); empty for none.
    explicit StatusWatch(FileWatch::Mode mode = FileWatch::Mode::Auto, const std::string& on_event = {})
        : Board(mode), Alerts(on_event, on_event.empty() ? std::string() : AlertProgram::DefaultLog()),
          OnEvent(on_event) {}
    BoardWatch Board;
    AlertProgram Alerts;
    std::string OnEvent;
    // The chat requests that came while the run went on and still stand, in
    // the order they came: the node (from 1), and when it was seen.
    struct ChatRequest {
        int Node;
        std::time_t Since;
    };
    std::vector<ChatRequest> Chats;
    // Told until a key: the messages read meanwhile (the node, and how long
    // after it was sent; none when nobody knows), the last failure of the
    // alert program, a word said once ("the records past node 999 are left
    // out").
    struct ReadMessage {
        int Node;
        std::optional<std::int64_t> AfterMs;
    };
    std::vector<ReadMessage> ReadNotice;
    std::string AlertFailure;
    std::string Said;
    // Which of those a notice place has shown since they last changed, a
    // bit a kind: a key takes off only what the sysop could see.
    std::uint32_t Seen = 0;
};

// Opens USERON.BBS and starts the watch. A file that cannot be opened ends
// the run with 1 and the message at the cursor; a first read that fails,
// with its DOS code.
void OpenStatusWatch(StatusWatch& status);
// Closes the file at the end of the run; a close that fails ends it with
// its DOS code.
void CloseStatusWatch(StatusWatch& status);

// A screen of the monitor as the waiting loop serves it.
struct FollowingScreen {
    // Shows what a look at the board changed: its records, the messages
    // waiting, the history of sent messages. Called only when one of them
    // did.
    std::function<void(const BoardUpdate&)> Changed;
    // Draws the notice row as NoticeText says it now.
    std::function<void()> DrawNotice;
    // The screen's own timer: how long until it wants to draw again (the
    // overview's "since"), -1 for never; Tick draws then.
    std::function<int()> TimerMs;
    std::function<void()> Tick;
};

// Waits for a key and meanwhile follows the board: each change shown, each
// chat request rung once a node in ten seconds, the notices drawn anew
// whenever they change. Keys come as ReadKeyIdle gives them; a key takes
// what the watch noticed meanwhile, and takes off the notices told until a
// key that were shown. Nothing a change brings ends the run.
KeyCode ReadKeyFollowing(StatusWatch& status, const FollowingScreen& screen);

// What the notice places say now, the more urgent first, each in its forms
// from the longest: a chat request while it stands ("Node 5 wants to chat!
// (since 14:05)"), what is wrong with the files while it lasts, then until
// a key the alert program's failure, the messages read and the word said
// once.
std::vector<ScreenNotice> BoardNotices(const StatusWatch& status);
// The notice row of a screen of the monitor: columns left to right of the
// row blanked in the panel's light grey, the notices in the middle.
void DrawNoticeRow(StatusWatch& status, int row, int left, int right);
// "14:05", the local time of day.
Text ClockText(std::time_t when);

// An editor run (to these nodes, or to the one its prompt asks for) that
// the watch goes on following: its waits for a key also take what the
// watch notices, and a chat request rings the bell and shows on the
// editor's frame until the next key.
void RunEditorFollowing(StatusWatch& status, EditorState& editor, const std::vector<int>& nodes = {});

}  // namespace quill
