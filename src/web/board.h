// What the web server needs from the program: the seam the program fills
// in. The server knows nothing of the BBS's files; it serves these
// documents as they come and hands the send to the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quill::web {

// What a send did: whether the request could be understood at all, and
// node by node what happened.
struct SendResult {
    // Why nothing was sent ("invalid nodes", no caller on the board, the
    // text not readable); empty when the nodes were tried.
    std::string Refused;
    struct Node {
        int Number = 0;
        bool Sent = false;
        bool Replaced = false;  // a message the caller had not yet seen was replaced
        std::string Reason;     // why not, when not sent
    };
    std::vector<Node> Nodes;
    std::vector<std::string> Notes;  // as --send warns: cut lines, lines left out
};

struct Board {
    // The document of --list --json: {"nodes":[...]}; may throw when the
    // board cannot be read (the answer is then 503).
    std::function<std::string()> Nodes;
    // The messages sent, oldest first: {"messages":[...]}, each message
    // the object that --history --json prints on a line of its own. The
    // page reads of each "time" (ISO 8601), "node", "caller", "lines",
    // "result" ("sent", "not sent", "replaced unseen"), "reason", and
    // "read" or "replaced" (the time it was, when it was).
    std::function<std::string()> History;
    // Nodes as --send takes them ("3", "1,3-5", "all") and the text in
    // UTF-8, wrapped and converted as --send does a file. Called on the
    // server's threads, two at once at most.
    std::function<SendResult(const std::string& nodes, const std::string& text)> Send;
};

}  // namespace quill::web
