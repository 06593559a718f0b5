// What the web server needs from the program: the seam the program fills
// in. The server knows nothing of the BBS's files; it serves these
// documents as they come and hands the send to the program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbs/node_message.h"
#include "bbs/store_types.h"

namespace quill::web {

// What a send did: whether the request could be understood at all, and
// node by node what happened.
struct SendResult {
    // Why nothing was sent ("invalid nodes", no caller on the board, the
    // text not readable); empty when the nodes were tried.
    std::string Refused;
    std::vector<NodeDelivery> Nodes;  // node by node, as every sender has it
    // As --send warns, in its words: cut lines, lines left out, a message
    // that replaced one not yet seen, nodes with no caller, a history not
    // written.
    std::vector<std::string> Notes;
};

// The node list comes the other way: the program publishes it to the
// server's EventHub as it changes.
struct Board {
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
    // A sign-in link's code (quillomatic --sign-in) as opened under host
    // (lower case, no port): whether it signs in, used up if it does;
    // none while the board's store cannot tell. Called on the server's
    // threads; without it no link signs in.
    std::function<std::optional<SignInCode>(const std::string& code, const std::string& host)> TakeSignInCode;
};

}  // namespace quill::web
