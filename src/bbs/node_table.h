// What the monitor knows of every node beyond its record: since when the
// record has been as it is, whether its caller has just asked for a chat,
// and whether a message still waits to be shown on the node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bbs/node_record.h"
#include "common/text.h"

namespace quill {

struct NodeState {
    NodeRecord Record;
    // When the program saw the record change (NowMs); none before it has.
    std::optional<std::int64_t> ChangedAt;
    // NODE<n>.RA is there: the caller has not been shown the last message.
    bool MessageWaiting = false;
    // Since when (NowMs) the message this program's history knows waits;
    // none for a message it did not send.
    std::optional<std::int64_t> SentAt;
    // When its message was read (NowMs), shown for a while.
    std::optional<std::int64_t> ReadAt;
};

// Every whole record of USERON.BBS as last read, node 1 first.
struct NodeTable {
    std::vector<NodeState> Nodes;
    bool Read = false;  // the first read is what the later ones are compared with
};

// The caller on the node asks for a chat.
bool AsksForChat(const NodeRecord& record);

// Takes the records as now read and gives the nodes (from 1) whose caller
// has asked for a chat since the read before: a request on a node that
// had none, or a new caller's. A record that differs from the one before,
// or that is new in the file, has changed now. The first read gives none
// and leaves every record unchanged.
std::vector<int> TakeRecords(NodeTable& table, const std::vector<NodeRecord>& records, std::int64_t now);

// A time as the screens tell it: 5s, 12m, 3h, 2d (whole units, cut down).
Text DurationText(std::int64_t ms);
// Milliseconds until a time that is ms now gives another DurationText.
std::int64_t UntilDurationChanges(std::int64_t ms);

// How long a record has been as it is, as the overview shows it: "-"
// before a change was seen, then as DurationText says it.
Text SinceText(const NodeState& node, std::int64_t now);
// Milliseconds from now until SinceText gives another text; none while it
// shows "-".
std::optional<std::int64_t> UntilSinceChanges(const NodeState& node, std::int64_t now);

}  // namespace quill
