/*
 * Translates between the raw bytes of a status record and NodeRecord, and puts a status code into
 * words. Decoding and encoding use the same offsets but treat lengths differently: reading trusts
 * a length byte up to the end of the record, while writing cuts a text to the room of its field.
 * Bytes outside the known fields are not kept, so decoding a record and encoding it again need not
 * give the same bytes.
 */
#include "bbs/node_record.h"

#include <algorithm>
#include <string>
#include <iterator>
#include <string_view>

namespace quill {

namespace {

namespace At = NodeRecordOffset;

constexpr std::uint8_t OwnDescription = 255;

// The rooms as std::size_t, since std::min in WriteText needs both its arguments of one type.
constexpr std::size_t NameRoom = NodeRecordRoom::Name;
constexpr std::size_t HandleRoom = NodeRecordRoom::Handle;
constexpr std::size_t LocationRoom = NodeRecordRoom::Location;
constexpr std::size_t StatusDescriptionRoom = NodeRecordRoom::StatusDescription;

// The length is held to the bytes left after the length byte: at offset 103 of 214 that is at most
// 110, even if the byte says 200.
Text ReadText(const NodeRecordBytes& bytes, std::size_t at) {
    std::size_t length = std::min<std::size_t>(bytes[at], bytes.size() - at - 1);
    return Text(std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 1), length));
}

// Low byte first: 80 25 in hex is 0x2580, 9600.
std::uint16_t ReadWord(const NodeRecordBytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Leaves the rest of the field as it was, so the caller starts from a zeroed record. No room
// exceeds 108, so the length fits its byte.
void WriteText(NodeRecordBytes& bytes, std::size_t at, const Text& text, std::size_t room) {
    std::size_t length = std::min(text.size(), room);
    bytes[at] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) bytes[at + 1 + i] = text[i];
}

void WriteWord(NodeRecordBytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Text StatusTextOf(const NodeRecord& record) {
    // Codes 0 to 7 index the table; 255 lies past its end and is caught next, and a code such as 9
    // gives "Unknown status 9".
    if (record.Status < std::size(StatusNames)) return Text(StatusNames[record.Status]);
    if (record.Status == OwnDescription) return record.StatusDescription;
    return "Unknown status " + Text(std::to_string(record.Status));
}

NodeRecord DecodeNodeRecord(const NodeRecordBytes& bytes) {
    NodeRecord record;
    record.Name = ReadText(bytes, At::Name);
    record.Handle = ReadText(bytes, At::Handle);
    record.Baud = ReadWord(bytes, At::Baud);
    record.Location = ReadText(bytes, At::Location);
    record.Status = bytes[At::Status];
    record.WantsChat = bytes[At::WantsChat];
    record.StatusDescription = ReadText(bytes, At::StatusDescription);
    record.Calls = ReadWord(bytes, At::Calls);
    return record;
}

NodeRecordBytes EncodeNodeRecord(const NodeRecord& record) {
    NodeRecordBytes bytes{};
    WriteText(bytes, At::Name, record.Name, NameRoom);
    WriteText(bytes, At::Handle, record.Handle, HandleRoom);
    WriteWord(bytes, At::Baud, record.Baud);
    WriteText(bytes, At::Location, record.Location, LocationRoom);
    bytes[At::Status] = record.Status;
    bytes[At::WantsChat] = record.WantsChat;
    WriteText(bytes, At::StatusDescription, record.StatusDescription, StatusDescriptionRoom);
    WriteWord(bytes, At::Calls, record.Calls);
    return bytes;
}

std::string EncodeUserOnFile(const std::vector<NodeRecord>& nodes) {
    std::string bytes;
    for (const NodeRecord& node : nodes) {
        NodeRecordBytes record = EncodeNodeRecord(node);
        // Appended by size, not as a C string, because records hold zero bytes.
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return bytes;
}

}  // namespace quill
