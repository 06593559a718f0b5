// The node message: NODE<n>.RA in the directory CONFIG.RA names, which
// the BBS shows to the caller on node n and then removes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/config.h"
#include "common/text.h"

namespace quill {

// The whole file for these text lines, as the BBS reads it: the header,
// the lines as they are, the closing prompt.
std::string NodeMessageBytes(std::span<const std::string_view> lines);

// NODE3.RA for "3".
std::string NodeMessageName(std::string_view node_number_text);
// The node a message file's name is for, in any case; 0 for another name.
// The BBS asks for node 3's as NODE3.RA: NODE03.RA is no node's.
int NodeOfMessageName(const std::string& name);

// Why a message cannot go out: the words before a path, the path (which a
// narrow notice cuts from its left), the words after it.
struct NotSentReason {
    std::string Lead, Path, Tail;
    std::string Whole() const { return Lead + Path + Tail; }
};

// The reason a CONFIG.RA that could not be read gives.
NotSentReason ConfigNotRead(const ConfigRead& config);

// Where a message to the node goes, or why it cannot.
struct NodeMessageTarget {
    Text Path;          // empty when there is none
    NotSentReason Why;  // then: why not
};
// The node message path for the node number as typed, in the directory
// the CONFIG.RA read names: both may be DOS paths and are found in any
// case; an existing node3.ra is written under its own name. The empty
// directory text is RA's own directory, never the root.
NodeMessageTarget NodeMessageTargetIn(const ConfigRead& config, const Text& node_number_text);
// The same after reading CONFIG.RA.
NodeMessageTarget FindNodeMessageTarget(const Text& node_number_text);

// The messages still waiting in the node message directory.
struct WaitingMessages {
    std::string Directory;   // where they were looked for; empty when CONFIG.RA or RA cannot tell
    std::vector<int> Nodes;  // ascending: each node (from 1) with a NODE<n>.RA in any case
};
WaitingMessages FindWaitingMessages();
WaitingMessages FindWaitingMessagesIn(const ConfigRead& config);

// One node's message, written whole.
struct Delivery {
    bool Sent = false;
    bool Replaced = false;  // a message was still there: the caller never saw it
    Text Path;
    NotSentReason Why;   // when not sent
    int WriteError = 0;  // the DOS code when the file itself could not be written
};
// To a node message path already found.
Delivery DeliverTo(const Text& path, std::string_view bytes);
// To the node, CONFIG.RA read for it.
Delivery DeliverMessage(const Text& node_number_text, std::string_view bytes);
// The same message to each of the nodes, as a send to many makes it:
// CONFIG.RA read once, the directory listed once (and its stale
// temporaries swept then) and synced once after the last message, however
// many nodes. In the nodes' order.
std::vector<Delivery> DeliverToEach(const std::vector<Text>& node_numbers, std::string_view bytes);

// What a send tells of a message that went out: to nodes nobody is on
// ("Node 3 has no caller now: the message waits for the next one."), to a
// node the status file has no record of, over one not yet seen.
// Several nodes are listed while that fits in width, else counted.
std::string NoCallerNotice(const std::vector<int>& nodes, std::size_t width = std::string::npos);
std::string NoRecordNotice(int node, std::string_view status_file);
std::string ReplacedNotice(int node);

}  // namespace quill
