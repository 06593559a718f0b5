// The history of the sysop's messages, kept across runs: an append-only
// log of JSON lines, one a delivery attempt and one when a message is read
// (the BBS showed it and removed its NODE<n>.RA) or replaced before it was
// read. Every program that sends appends to it (the editor, the overview,
// --send, --serve); every one that follows the board reads it, and so
// learns what the others sent.
//
//   {"id":"…","time":"2026-12-25T07:15:30+01:00","node":3,"caller":"Ann",
//    "lines":["Hello"],"result":"sent","via":"editor","path":"…/NODE3.RA"}
//   {"id":"…","time":"2026-12-25T07:19:02+01:00","event":"read"}
//
// The log holds messages, so it is the user's alone (0600, in a directory
// of 0700), or, in a shared state place, its group's (runtime/state_place.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/file_problem.h"
#include "bbs/node_message.h"

namespace quill {

// A log that reaches this size is moved aside (one old generation, ".1")
// at the next append.
inline constexpr std::uint64_t HistoryRotateBytes = std::uint64_t{10} << 20;
// What a follower of the board reads of the log at its start, to know the
// messages that wait: the newest few hundred, whatever the log's length,
// so that a long history costs the start a few milliseconds at most.
inline constexpr std::uint64_t HistoryTailBytes = std::uint64_t{128} << 10;
// What the history's readers show: the newest few thousand messages.
inline constexpr std::uint64_t HistoryShownBytes = std::uint64_t{1} << 20;

struct HistoryLog {
    std::string Path;  // empty: no history is kept
    bool Off() const { return Path.empty(); }
};
// QUILLO_LOG when set (set and empty: no history), else sent.jsonl in the
// state place (runtime/state_place.h).
HistoryLog FindHistoryLog();

enum class SendResult : std::uint8_t { Sent, NotSent, ReplacedUnseen };

struct SentEntry {
    std::string Id;
    std::string Time;  // ISO 8601 with the zone
    std::int64_t UnixTime = 0;  // the same in seconds
    int Node = 0;
    std::optional<std::string> Caller;  // the name on the node at that moment, UTF-8
    // The message's text lines, UTF-8: each byte as its CP437 glyph, but
    // a control byte (a tab) as itself, so that Utf8ToCp437 gives back the
    // bytes sent.
    std::vector<std::string> Lines;
    SendResult Result = SendResult::Sent;
    std::string Reason;  // why it was not sent
    std::string Via;     // "editor", "overview", "shell", "web"
    std::string Path;    // the NODE<n>.RA written
    bool Delivered() const { return Result != SendResult::NotSent; }
};

enum class MessageEvent : std::uint8_t { Read, Replaced };
struct EventEntry {
    std::string Id;
    std::optional<std::string> Time;  // none: read while no program looked
    std::int64_t UnixTime = 0;
    MessageEvent Event = MessageEvent::Read;
};

// A new message's id: random, so that programs sending at once never
// share one.
std::string NewMessageId();
// "2026-12-25T07:15:30+01:00" in the local zone.
std::string IsoTime(std::chrono::system_clock::time_point time);
// The seconds of such a time; none for a text that is not one.
std::optional<std::int64_t> ParseIsoTime(const std::string& text);

std::string SentLine(const SentEntry& entry);
std::string EventLine(const EventEntry& entry);

// Appends whole lines in one write to the end of the file, so that programs
// appending at once never interleave or tear each other's lines; makes
// the directory and the file as the state place has them, and moves a log of
// HistoryRotateBytes aside first. False when the line could not be
// written: a full disk, a log that cannot be made.
bool AppendHistory(const HistoryLog& log, const std::string& lines);
// Makes the log's directory where it is not there (runtime/state_place.h);
// false when it cannot be made.
bool MakeHistoryDirectory(const HistoryLog& log);

// A message and what became of it.
struct SentMessage {
    SentEntry Sent;
    std::optional<EventEntry> Read, Replaced;
    bool Waiting() const { return Sent.Delivered() && !Read && !Replaced; }
};
struct HistoryRead {
    std::vector<SentMessage> Messages;  // oldest first
    std::size_t Damaged = 0;            // lines that are no entry, skipped
    FileProblem Problem = FileProblem::None;  // a log there but not readable
};
// The log's messages merged with their events: of a long log only the
// last tail_bytes are read.
HistoryRead ReadHistory(const HistoryLog& log, std::uint64_t tail_bytes = UINT64_MAX);
// "sent.jsonl: 2 damaged lines skipped", the log named as shown.
std::string DamagedNotice(const std::string& shown, std::size_t damaged);

// One line of the log, parsed: a delivery attempt or an event; neither
// for a line that is no entry.
struct HistoryLine {
    std::optional<SentEntry> Sent;
    std::optional<EventEntry> Event;
};
HistoryLine ParseHistoryLine(const std::string& line);

// The log as other programs append to it meanwhile: the whole lines added
// since the last look. A log moved aside and begun anew is read from its
// start.
class HistoryFollower {
public:
    HistoryFollower() = default;
    // Follows from the log's end as it is now.
    explicit HistoryFollower(HistoryLog log);
    std::vector<HistoryLine> TakeNew(std::size_t& damaged);

private:
    HistoryLog log_;
    std::uint64_t offset_ = 0;
    std::uint64_t inode_ = 0;
    std::string partial_;
};

// The attempts of one message, as a send made them: each appended (with
// the caller on its node then, the lines in UTF-8, where it came from:
// via "editor", "overview", "shell", "web"), and the replaced event of
// the message one replaced unseen, in one write. Attempts to no node
// (a number typed that names none) are not kept. False when the history
// could not be written; the send itself stands.
bool RecordDeliveries(const HistoryLog& log, std::span<const std::string> lines, std::string_view via,
                      std::span<const NodeDelivery> deliveries);

// How long after it was sent a message was read, from the log's times of
// the two: the one figure every program that follows the board tells.
std::int64_t ReadAfterMs(std::int64_t sent_unix, std::int64_t read_unix);

// What became of the message, as the history screen and --history say
// it: "waiting 4m", "read after 2m", "read", "replaced", "NOT SENT: why";
// now is the time, in seconds, a wait counts to.
std::string MessageState(const SentMessage& message, std::int64_t now);

// The message as --history --json prints it, one line: the attempt with
// its read or replaced time.
std::string MessageJson(const SentMessage& message);
// The messages as one document, {"messages":[...]}, each as MessageJson
// gives it: the web's history.
std::string MessagesJson(const std::vector<SentMessage>& messages);

}  // namespace quill
