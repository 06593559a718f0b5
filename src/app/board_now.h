// The board as the web server sees it: the records as the watch last read
// them, the documents made from them, and the send from the web, for the
// server's threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bbs/node_record.h"
#include "bbs/node_table.h"
#include "web/board.h"

namespace quill {

// The BBS's files are handled one caller at a time: the send's memory
// budget (runtime/memory.h) is no thread's own.
class BoardNow {
public:
    // The records as the watch has them; the nodes event when the
    // document changed.
    std::optional<std::string> Take(const NodeTable& table);

    // The document of --list --json; throws when USERON.BBS has not yet
    // been read.
    std::string Nodes();

    // The history of sent messages, every program's, as --history --json
    // gives it: the newest, whatever the log's length.
    static std::string History();

    // The nodes as --send takes them, the text in UTF-8 read as --send
    // reads a file.
    web::SendResult Send(const std::string& nodes_text, const std::string& text);

private:
    std::mutex mutex_;
    std::string document_;
    std::vector<NodeRecord> records_;
};

}  // namespace quill
