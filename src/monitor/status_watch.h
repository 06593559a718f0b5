// The board as the monitor's screens follow it for the whole run (the
// watch itself, bbs/board_watch.h), and the one waiting loop of those
// screens: keys, the watch, the notice row and a screen's own timer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbs/board_watch.h"
#include "runtime/alert_program.h"
#include "common/keys.h"
#include "common/text.h"

namespace quill {

struct EditorState;

struct StatusWatch {
    // on_event: the sysop's program for each chat request and message
    // read (runtime/alert_program.h); empty for none.
    explicit StatusWatch(FileWatch::Mode mode = FileWatch::Mode::Auto, const std::string& on_event = {})
        : Board(mode), Alerts(on_event, on_event.empty() ? std::string() : AlertProgram::DefaultLog()) {}
    BoardWatch Board;
    AlertProgram Alerts;
    // The nodes (from 1) whose chat request the notice names, until a key.
    std::vector<int> ChatNotice;
    // The messages read meanwhile, until a key: the node and how long after
    // it was sent (none when nobody knows).
    struct ReadMessage {
        int Node;
        std::optional<std::int64_t> AfterMs;
    };
    std::vector<ReadMessage> ReadNotice;
    // A word said once, until a key ("the records past node 999 are left
    // out").
    std::string Said;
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
// chat request named on the notice row with the bell (once a node in ten
// seconds), what is wrong with the files said there while it lasts. Keys
// come as ReadKeyIdle gives them; a key takes the chat request and the
// word said once off the notice row. Nothing a change brings ends the run.
KeyCode ReadKeyFollowing(StatusWatch& status, const FollowingScreen& screen);

// What the notice row says now: the chat requests, else the messages read,
// else the word said once, else what is wrong with the files; empty for
// nothing.
Text NoticeText(const StatusWatch& status);
// "Node 5 wants to chat!", "Nodes 3, 5 want to chat!"; empty for none.
Text ChatNoticeText(const std::vector<int>& nodes);
// "Node 3 read your message (4m after it was sent).", "Nodes 3, 5 read
// your messages."; empty for none.
Text ReadNoticeText(const std::vector<StatusWatch::ReadMessage>& read);
// The notice row of a screen of the monitor: columns left to right of the
// row blanked in the panel's light grey, the notice in the middle.
void DrawNoticeRow(const StatusWatch& status, int row, int left, int right);

// An editor run (to these nodes, or to the one its prompt asks for) that
// the watch goes on following: its waits for a key also take what the
// watch notices, and a chat request rings the bell and shows on the
// editor's frame until the next key.
void RunEditorFollowing(StatusWatch& status, EditorState& editor, const std::vector<int>& nodes = {});

}  // namespace quill
