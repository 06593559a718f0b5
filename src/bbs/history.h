// The history of the sysop's messages, kept across runs in the board's
// store (bbs/board_store.h): each delivery attempt, and what became of the
// message, read (the BBS showed it and removed its NODE<n>.RA) or replaced
// before it was read. Every program that sends records in it (the editor,
// the overview, --send, --serve); every one that follows the board reads
// it, and so learns what the others sent.
//
// Earlier versions kept it as a log of JSON lines, one a delivery attempt
// and one an event, which the store takes in once:
//
//   {"id":"…","time":"2026-12-25T07:15:30+01:00","node":3,"caller":"Ann",
//    "lines":["Hello"],"result":"sent","via":"editor","path":"…/NODE3.RA"}
//   {"id":"…","time":"2026-12-25T07:19:02+01:00","event":"read"}
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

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

// A message line as the history keeps it, from the CP437 bytes sent.
std::string HistoryLineText(std::string_view cp437);

// The log's lines of an entry and an event.
std::string SentLine(const SentEntry& entry);
std::string EventLine(const EventEntry& entry);

// A message and what became of it.
struct SentMessage {
    SentEntry Sent;
    std::optional<EventEntry> Read, Replaced;
    bool Waiting() const { return Sent.Delivered() && !Read && !Replaced; }
};
// What the history's screens show: the newest messages, so many.
inline constexpr std::size_t HistoryShownMessages = 1000;

// One line of the log, parsed: a delivery attempt or an event; neither
// for a line that is no entry.
struct HistoryLine {
    std::optional<SentEntry> Sent;
    std::optional<EventEntry> Event;
};
HistoryLine ParseHistoryLine(const std::string& line);

// How long after it was sent a message was read, from the history's times
// of the two: the one figure every program that follows the board tells.
std::int64_t ReadAfterMs(std::int64_t sent_unix, std::int64_t read_unix);

// What became of the message, as the history screen and --history say
// it: "waiting 4m", "read after 2m", "read", "replaced", "NOT SENT: why";
// now is the time, in seconds, a wait counts to.
std::string MessageState(const SentMessage& message, std::int64_t now);

// The message as --history --json prints it, a line: the attempt with its
// read or replaced time. Its texts are UTF-8 as they are, C0 and DEL
// escaped, a byte that starts no character as U+FFFD; or, for a reader
// that may write them out raw (jq -r), every control as '?' (C0, DEL and
// C1).
enum class JsonControls : std::uint8_t { Escaped, AsQuestionMarks };
std::string MessageJson(const SentMessage& message, JsonControls controls = JsonControls::Escaped);
// The messages as one document, {"messages":[...]}, each as MessageJson
// gives it: the web's history.
std::string MessagesJson(const std::vector<SentMessage>& messages);

}  // namespace quill
