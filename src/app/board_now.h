// The board as the web server sees it: the records as the watch last read
// them, the documents made from them, and the send from the web, for the
// server's threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/node_record.h"
#include "bbs/node_table.h"
#include "web/board.h"

namespace quill {

// What a change of the records brings the pages.
struct NodesChange {
    std::string Document;  // the document of --list --json, as /api/nodes serves it
    // As events of the stream: the whole document,
    // {"time":...,"event":"nodes","nodes":[...]}, and what changed,
    // {"time":...,"event":"changed","nodes":[...]} with the records that
    // differ, each whole, or the whole document when the count of them
    // changed.
    std::string Whole, Changed;
};

// The BBS's files are handled one caller at a time: the send's memory
// budget (runtime/memory.h) is no thread's own.
class BoardNow {
public:
    BoardNow();

    // The records as the watch has them; what they bring when any differs
    // from the last taken.
    std::optional<NodesChange> Take(const NodeTable& table);

    // The history of sent messages, every program's, as --history --json
    // gives it: the newest, however long the history. Throws when it
    // cannot be read.
    std::string History();

    // The nodes as --send takes them, the text in UTF-8 read as --send
    // reads a file.
    web::SendResult Send(const std::string& nodes_text, const std::string& text);

private:
    std::mutex mutex_;
    bool taken_ = false;
    std::vector<NodeRecord> records_;
    // The history the sends record in and /api/history reads: one
    // connection for the server's threads, each call its own.
    std::optional<BoardStore> history_;
};

}  // namespace quill
