// The node message: NODE<n>.RA in the directory CONFIG.RA names, which
// the BBS shows to the caller on node n and then removes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/config.h"
#include "bbs/dos_path.h"
#include "bbs/status_file.h"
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
// The same in the directory as listed once for many nodes.
NodeMessageTarget NodeMessageTargetIn(const ConfigRead& config, const Text& node_number_text,
                                      const BbsDirectoryToWrite& directory);
// The same after reading CONFIG.RA.
NodeMessageTarget FindNodeMessageTarget(const Text& node_number_text);

// The messages still waiting in the node message directory.
struct WaitingMessages {
    std::string Directory;   // where they were looked for; empty when CONFIG.RA or RA cannot tell
    std::vector<int> Nodes;  // ascending: each node (from 1) with a NODE<n>.RA in any case
};
WaitingMessages FindWaitingMessages();
WaitingMessages FindWaitingMessagesIn(const ConfigRead& config);

// A stale temporary of a node's message, which a send may sweep: the name
// of any node's message, and nothing else.
bool NodeMessageFile(std::string_view name);

// What became of a message on one node: the one result every sender
// reads and the history records.
struct NodeDelivery {
    int Node = 0;  // from 1; 0 for a number typed that names none
    bool Sent = false;  // written whole: the BBS sees the old file or the new one
    bool Replaced = false;  // a message was still there: the caller never saw it
    Text Path;          // where it went, or was to go; empty when none was found
    NotSentReason Why;  // when not sent
    // When its file was written (system clock, nanoseconds): of two
    // programs writing one node's file at once, the later write waits.
    std::int64_t WrittenNs = 0;
    // Who the status file had on the node as the message went out, and
    // the caller's name then.
    CallerNow On = CallerNow::Unknown;
    Text Caller;
};

}  // namespace quill
