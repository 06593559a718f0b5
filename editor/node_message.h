// Delivering the message: NODE<n>.RA in the directory CONFIG.RA names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_window.h"

namespace quill {

// CONFIG.RA is one record; the node message directory, a length byte and
// its characters, is the only field read from it.
inline constexpr std::size_t ConfigRecordSize = 6331;
inline constexpr std::size_t MessageDirectoryOffset = 3027;

// A CONFIG.RA naming this node message directory, every other byte fill.
// For the demo BBS and for test fixtures.
std::string EncodeConfigRecord(std::string_view message_directory, char fill = '\0');

// Why a message cannot go out, as the frame line says it after
// " NOT SENT - ": the words before a path, the path (cut from its left to
// fit), the words after it.
struct NotSentReason {
    std::string Lead, Path, Tail;
};

// Where F10 writes, or why it cannot.
struct NodeMessageTarget {
    Text Path;          // empty when there is none
    NotSentReason Why;  // then: why not
};

// What a CONFIG.RA that cannot be read does: tells why, so that the text
// stays and the next try reads it again; or, for the load at the editor's
// start, ends the run as it always has (exit code 1 and two lines, with
// a third that names the drive to map where that is the cause; 100 for a
// file shorter than its record).
enum class ConfigFailure : std::uint8_t { Report, EndRun };

// Reads CONFIG.RA in the RA directory and gives the node message path: the
// directory it names, then NODE, the node number as typed, and .RA. Both
// paths may be in DOS form and are found in any case; an existing
// node3.ra is written under its own name. The empty directory text is
// RA's own directory, never the root.
NodeMessageTarget ReadConfig(const Text& node_number_text, ConfigFailure on_failure = ConfigFailure::Report);

// The messages still waiting in the node message directory: the BBS
// removes NODE<n>.RA once it has shown it to the caller.
struct WaitingMessages {
    std::string Directory;  // where they were looked for; empty when CONFIG.RA or RA cannot tell
    std::vector<int> Nodes;  // ascending: each node (from 1) with a NODE<n>.RA in any case
};
WaitingMessages FindWaitingMessages();
// One node's message, written whole as NODE<n>.RA where ReadConfig says.
struct Delivery {
    bool Sent = false;
    bool Replaced = false;  // a message was still there: the caller never saw it
    Text Path;
    NotSentReason Why;  // when not sent
    int WriteError = 0;  // the DOS code when the file itself could not be written
};
Delivery DeliverMessage(const Text& node_number_text, std::string_view bytes);
// The same to a node message path already found.
Delivery DeliverTo(const Text& path, std::string_view bytes);

// F10: to the node of the prompt, or to each of the nodes picked before
// the run.
void SendMessage(EditWindow& window);

// The whole file for the text of a list, as the BBS reads it.
std::string NodeMessageBytes(const LineList& lines);

}  // namespace quill
