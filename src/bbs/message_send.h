// A message sent to nodes and recorded: the one way every sender delivers
// (the editor's F10, from the browser or the overview, --send and the
// web's form), so that the same outcome is told and kept in the same
// words whoever sent it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/node_message.h"
#include "common/text.h"

namespace quill {

// Where a message goes: the node number as typed, and its node message
// path where an earlier send or import found it (the editor's second F10
// writes there without reading CONFIG.RA again); empty: found now.
struct Addressee {
    Text Number;
    Text Path;
};
// The nodes (from 1), their paths to be found.
std::vector<Addressee> AddresseesOf(const std::vector<int>& nodes);

struct SendOutcome {
    std::string Bytes;                 // the file each node was sent
    std::vector<NodeDelivery> Nodes;   // in the order asked
    bool Recorded = true;              // the history took every attempt
    StoreProblem HistoryProblem = StoreProblem::None;  // why it did not
    bool AllSent() const;
};

// The lines (CP437, as the editor's list holds them) written as the node
// message of each addressee, byte for byte what F10 writes. CONFIG.RA is
// read and the message directory listed once (its stale temporaries swept
// then) and synced once after the last message, however many nodes; the
// status file is read once, for who is on each node; then every attempt
// is recorded in the history in one call. via: "editor", "overview",
// "shell", "web". The history is the board's store, opened for the send
// (none where none is kept), or the one given (nullptr: none).
SendOutcome SendToNodes(const std::vector<Addressee>& to, const std::vector<std::string>& lines,
                        std::string_view via);
SendOutcome SendToNodes(const std::vector<Addressee>& to, const std::vector<std::string>& lines,
                        std::string_view via, BoardStore* history);

// The attempts of one message as a send made them, recorded at once: each
// with the caller on its node then, the lines in UTF-8, the bytes its file
// was given and when, and where it came from. Attempts to no node (a
// number typed that names none) are not kept. The send itself stands
// whatever the history answers.
StoreProblem RecordDeliveries(BoardStore& history, std::span<const std::string> lines, std::string_view via,
                              std::span<const NodeDelivery> deliveries, const std::string& bytes);

// What a send tells besides what was sent, the same for every sender:
// the nodes nobody is on and those the status file has no record of,
// where the message waits ("Node 3 has no caller now: the message waits
// for the next one."), and a history that could not be written. Several
// nodes are listed while that fits in width, else counted.
std::vector<std::string> SendNotes(const SendOutcome& outcome, std::size_t width = std::string::npos);
// "Node 3: the message replaced one not yet seen."
std::string ReplacedNotice(int node);
// What a sender says when the history could not be written, and when a
// message to every caller finds none.
inline constexpr const char* HistoryNotWritten = "The history could not be written.";
inline constexpr const char* NobodyToSendTo = "no node has a caller; nothing sent";

}  // namespace quill
