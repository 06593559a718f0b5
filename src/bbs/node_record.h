// USERON.BBS: the BBS's shared status file, one 214-byte little-endian
// record per node, record 0 for node 1. Texts are a length byte followed
// by that many code page 437 characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace quill {

inline constexpr std::size_t NodeRecordSize = 214;
using NodeRecordBytes = std::array<std::uint8_t, NodeRecordSize>;

// The fields the system reads; the bytes in between are the BBS's own.
struct NodeRecord {
    Text Name;  // empty: nobody on this node
    Text Handle;
    std::uint16_t Baud = 0;
    Text Location;
    std::uint8_t Status = 0;
    std::uint8_t WantsChat = 0;  // exactly 1 means yes
    Text StatusDescription;      // what Status 255 shows
    std::uint16_t Calls = 0;
    friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

// Somebody is on the node.
inline bool Online(const NodeRecord& record) { return !record.Name.empty(); }
// What a list of the nodes shows of one nobody is on.
inline constexpr const char* IdleNodeText = "waiting for a call";
// The record's chat flag says yes: exactly 1.
inline bool ChatFlagSet(const NodeRecord& record) { return record.WantsChat == 1; }

// The BBS's words for the status codes from 0.
inline constexpr std::string_view StatusNames[] = {
    "Browsing in Menus",        // 0
    "Uploading/Downloading",    // 1
    "Reading/posting messages", // 2
    "In Door/External program", // 3
    "Chatting with Sysop",      // 4
    "Answering Questionaire",   // 5
    "In Real Time Chat",        // 6
    "New User Logon",           // 7
};
// The longest of them: what a column of the status must hold.
inline constexpr int StatusNameWidth = [] {
    std::size_t most = 0;
    for (std::string_view name : StatusNames) most = name.size() > most ? name.size() : most;
    return static_cast<int>(most);
}();

// What the record says the caller is doing: the BBS's words for its codes,
// the record's own description for 255, and what it is for any other.
Text StatusTextOf(const NodeRecord& record);

// Where each field starts in the record.
namespace NodeRecordOffset {
inline constexpr std::size_t Name = 0;
inline constexpr std::size_t Handle = 36;
inline constexpr std::size_t Baud = 73;
inline constexpr std::size_t Location = 75;
inline constexpr std::size_t Status = 101;
inline constexpr std::size_t WantsChat = 102;
inline constexpr std::size_t StatusDescription = 103;
inline constexpr std::size_t Calls = 212;
}  // namespace NodeRecordOffset

// Room of each text field in characters, up to where the next field starts.
namespace NodeRecordRoom {
inline constexpr int Name = NodeRecordOffset::Handle - NodeRecordOffset::Name - 1;
inline constexpr int Handle = NodeRecordOffset::Baud - NodeRecordOffset::Handle - 1;  // may run into byte 72
inline constexpr int Location = NodeRecordOffset::Status - NodeRecordOffset::Location - 1;
inline constexpr int StatusDescription = NodeRecordOffset::Calls - NodeRecordOffset::StatusDescription - 1;
}  // namespace NodeRecordRoom

// Texts are taken as long as their length byte says, whatever the room of
// their field, but never past the end of the record: a length that runs
// past it gives only the characters inside.
NodeRecord DecodeNodeRecord(const NodeRecordBytes& bytes);

// The record as the BBS writes it, zeros elsewhere; each text is cut to the
// room of its field. For the demo BBS and for test fixtures.
NodeRecordBytes EncodeNodeRecord(const NodeRecord& record);
// A whole USERON.BBS: one record a node, node 1 first.
std::string EncodeUserOnFile(const std::vector<NodeRecord>& nodes);

}  // namespace quill
