// USERON.BBS as the monitor follows it for the whole run: the open file,
// the watch on it (and on the node message directory once the overview
// has shown the messages waiting), what was last seen of every node, and
// the chat requests seen live that no key has answered yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/file_problem.h"
#include "bbs/node_table.h"
#include "common/text.h"
#include "runtime/file_watch.h"
#include "runtime/files.h"

namespace quill {

struct EditorState;

struct StatusWatch {
    RecordFile File;
    std::unique_ptr<FileWatch> Watch;
    NodeTable Nodes;
    // The nodes (from 1) whose chat request the notice names, until a key.
    std::vector<int> ChatNotice;
};


// Opens the file, halting with 1 and the message at the cursor when it
// cannot be opened; starts the watch, then reads every record, with which
// the later reads are compared. The watch's mode is for the tests of its
// fallback.
void OpenStatusWatch(StatusWatch& status, const BbsPath& path, FileWatch::Mode mode);
// Closes the file however the run leaves the monitor.
struct StatusFileGuard {
    RecordFile& File;
    ~StatusFileGuard();
};

// The BBS may write a new file and rename it over the old one, whose inode
// the open file would go on reading: the file now under the name (found in
// any case again) takes its place. A name that is gone for the moment
// leaves the open file as it is; one that cannot be opened ends the run as
// at start-up, or with Skip is tried again next time (false).
bool FollowReplacement(StatusWatch& status, OnFailure on_failure);

struct Followed {
    bool Changed = false;  // the watch saw something: whatever shows the nodes looks again
    bool NewChat = false;  // a chat request appeared: the bell rang, the notice has grown
};
// Takes what the watch noticed since it was last asked: every record read
// again, and each chat request that appeared added to the notice, with
// the bell once.
Followed FollowChanges(StatusWatch& status, OnFailure on_failure);

// Marks the nodes whose NODE<n>.RA waits in the node message directory,
// which the watch follows from now on.
void ScanWaitingMessages(StatusWatch& status);

// "Node 5 wants to chat!", "Nodes 3, 5 want to chat!"; empty for none.
Text ChatNoticeText(const std::vector<int>& nodes);
// The notice of a screen of the monitor: columns left to right of the row
// blanked in the panel's light grey, the notice in the middle.
void DrawChatNotice(const StatusWatch& status, int row, int left, int right);

// An editor run (to these nodes, or to the one its prompt asks for) that
// the chat watch goes on following: its waits for a key also take what the
// watch notices, and a chat request rings the bell and shows on the
// editor's frame until the next key.
void RunEditorFollowing(StatusWatch& status, EditorState& editor, const std::vector<int>& nodes = {});

}  // namespace quill
