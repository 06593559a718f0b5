#include "bbs/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "bbs/node_number.h"
#include "bbs/node_table.h"
#include "bbs/status_file.h"
#include "runtime/code_page.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/random.h"
#include "runtime/settings.h"
#include "runtime/state_place.h"

namespace quill {

namespace {

using Json = nlohmann::ordered_json;

// The words the log writes for each value, and back.
template <typename Value>
struct Named {
    Value Of;
    const char* Name;
};
constexpr Named<SendResult> ResultNames[] = {
    {SendResult::Sent, "sent"},
    {SendResult::NotSent, "not sent"},
    {SendResult::ReplacedUnseen, "replaced unseen"},
};
constexpr Named<MessageEvent> EventNames[] = {{MessageEvent::Read, "read"}, {MessageEvent::Replaced, "replaced"}};

template <typename Value, std::size_t N>
const char* NameOf(const Named<Value> (&names)[N], Value value) {
    for (const Named<Value>& name : names)
        if (name.Of == value) return name.Name;
    return "";
}
template <typename Value, std::size_t N>
std::optional<Value> ValueOf(const Named<Value> (&names)[N], const std::string& text) {
    for (const Named<Value>& name : names)
        if (text == name.Name) return name.Of;
    return std::nullopt;
}

// Texts in the log are UTF-8 whatever was read; one that is not is marked,
// never thrown over. The JSON escapes the C0 controls; DEL it would write
// as itself, which no reader should meet raw.
std::string Dump(const Json& json) {
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (std::size_t at = 0; (at = text.find('\x7f', at)) != std::string::npos;) text.replace(at, 1, "\\u007f");
    return text + "\n";
}

bool ControlByte(char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f'; }

// A message line as the log keeps it: each control byte (a tab, the BBS's
// display codes) as itself, which the JSON escapes, so that the bytes sent
// can be given back; every other byte as its glyph.
std::string LineText(std::string_view cp437) {
    std::string utf8;
    while (!cp437.empty()) {
        const auto control = std::find_if(cp437.begin(), cp437.end(), ControlByte);
        const std::size_t plain = static_cast<std::size_t>(control - cp437.begin());
        utf8 += Cp437ToUtf8(cp437.substr(0, plain));
        if (plain < cp437.size()) utf8 += cp437[plain];
        cp437.remove_prefix(std::min(cp437.size(), plain + 1));
    }
    return utf8;
}

std::string StringOf(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The log open for appending, locked, and still the file under its name
// (another program may have moved it aside meanwhile); -1 when it cannot be.
int OpenLocked(const std::string& path) {
    for (int tries = 0; tries < 8; ++tries) {
        // Made as the state place has it (the umask may take from that,
        // which FitStateFileMode gives back).
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        StateFileMode(SplitPath(path).Directory));
        if (fd < 0) return -1;
        struct stat open_file {}, named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &open_file) != 0 || !S_ISREG(open_file.st_mode)) {
            ::close(fd);
            return -1;
        }
        if (::stat(path.c_str(), &named) == 0 && named.st_ino == open_file.st_ino && named.st_dev == open_file.st_dev) {
            FitStateFileMode(fd, SplitPath(path).Directory);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

bool WriteWhole(int fd, const std::string& lines) {
    // One write: O_APPEND places the lines whole at the end, after any other's.
    ssize_t n;
    do n = ::write(fd, lines.data(), lines.size());
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(lines.size());
}

// The message still waiting on each node, as the log's tail tells it:
// the newest to each node, if nothing became of it.
std::map<int, std::string> WaitingIds(const HistoryLog& log) {
    std::map<int, std::string> waiting;
    for (const SentMessage& message : ReadHistory(log, HistoryShownBytes).Messages) {
        if (message.Waiting())
            waiting[message.Sent.Node] = message.Sent.Id;
        else
            waiting.erase(message.Sent.Node);
    }
    return waiting;
}

Json SentJson(const SentEntry& entry) {
    Json json = {{"id", entry.Id}, {"time", entry.Time}, {"node", entry.Node}};
    json["caller"] = entry.Caller ? Json(*entry.Caller) : Json(nullptr);
    json["lines"] = entry.Lines;
    json["result"] = NameOf(ResultNames, entry.Result);
    if (entry.Result == SendResult::NotSent) json["reason"] = entry.Reason;
    json["via"] = entry.Via;
    if (!entry.Path.empty()) json["path"] = entry.Path;
    return json;
}

}  // namespace

HistoryLog FindHistoryLog() {
    return {Setting("QUILLO_LOG")};
}

// Eight bytes: programs sending at once never share one.
std::string NewMessageId() { return RandomHex(8); }

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // +0100 as +01:00, as ISO 8601 writes it in full.
    std::string iso = text;
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
}

std::optional<std::int64_t> ParseIsoTime(const std::string& text) {
    int year, month, day, hour, minute, second;
    char sign = 0;
    int zone_hours = 0, zone_minutes = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
        return std::nullopt;
    const std::string zone = text.substr(static_cast<std::size_t>(used));
    if (zone != "Z" && (std::sscanf(zone.c_str(), "%c%2d:%2d", &sign, &zone_hours, &zone_minutes) != 3 ||
                        (sign != '+' && sign != '-')))
        return std::nullopt;
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    const std::int64_t offset = (zone_hours * 60 + zone_minutes) * 60;
    return static_cast<std::int64_t>(::timegm(&utc)) - (sign == '-' ? -offset : offset);
}

std::string SentLine(const SentEntry& entry) { return Dump(SentJson(entry)); }

std::string EventLine(const EventEntry& entry) {
    Json json = {{"id", entry.Id}};
    json["time"] = entry.Time ? Json(*entry.Time) : Json(nullptr);
    json["event"] = NameOf(EventNames, entry.Event);
    return Dump(json);
}

HistoryLine ParseHistoryLine(const std::string& line) {
    HistoryLine parsed;
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("id") || !json["id"].is_string()) return parsed;
    if (json.contains("event")) {
        EventEntry event;
        event.Id = json["id"].get<std::string>();
        const std::optional<MessageEvent> kind = ValueOf(EventNames, StringOf(json, "event"));
        if (!kind) return parsed;
        event.Event = *kind;
        if (json.contains("time") && json["time"].is_string()) {
            event.Time = json["time"].get<std::string>();
            event.UnixTime = ParseIsoTime(*event.Time).value_or(0);
        }
        parsed.Event = std::move(event);
        return parsed;
    }
    if (!json.contains("node") || !json["node"].is_number_integer() || !json.contains("lines") ||
        !json["lines"].is_array())
        return parsed;
    SentEntry sent;
    sent.Id = json["id"].get<std::string>();
    sent.Time = StringOf(json, "time");
    sent.UnixTime = ParseIsoTime(sent.Time).value_or(0);
    sent.Node = json["node"].get<int>();
    if (json.contains("caller") && json["caller"].is_string()) sent.Caller = json["caller"].get<std::string>();
    for (const Json& text : json["lines"])
        if (text.is_string()) sent.Lines.push_back(text.get<std::string>());
    const std::optional<SendResult> result = ValueOf(ResultNames, StringOf(json, "result"));
    if (!result) return parsed;
    sent.Result = *result;
    sent.Reason = StringOf(json, "reason");
    sent.Via = StringOf(json, "via");
    sent.Path = StringOf(json, "path");
    parsed.Sent = std::move(sent);
    return parsed;
}

bool MakeHistoryDirectory(const HistoryLog& log) {
    return !log.Off() && MakeStateDirectory(SplitPath(log.Path).Directory) == 0;
}

bool AppendHistory(const HistoryLog& log, const std::string& lines) {
    if (log.Off()) return true;
    if (!MakeHistoryDirectory(log)) return false;
    int fd = OpenLocked(log.Path);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= HistoryRotateBytes) {
        // Moved aside under the lock: a program waiting on it opens the new
        // log, which is then under the name.
        ::rename(log.Path.c_str(), (log.Path + ".1").c_str());
        ::close(fd);
        fd = OpenLocked(log.Path);
        if (fd < 0) return false;
    }
    const bool written = WriteWhole(fd, lines);
    return ::close(fd) == 0 && written;
}

HistoryRead ReadHistory(const HistoryLog& log, std::uint64_t tail_bytes) {
    HistoryRead history;
    if (log.Off()) return history;
    int fd = ::open(log.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) history.Problem = ProblemOfDosCode(DosErrorFromErrno(errno, IoDirection::Reading), log.Path);
        return history;
    }
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
        const std::uint64_t from = size > tail_bytes ? size - tail_bytes : 0;
        bytes.resize(static_cast<std::size_t>(size - from));
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(from));
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // A tail begins within a line: from the next one on.
        if (from > 0) bytes.erase(0, bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1);
    } else {
        history.Problem = FileProblem::NotRegular;
    }
    ::close(fd);
    std::map<std::string, std::size_t> by_id;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) break;  // still being written
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        HistoryLine parsed = ParseHistoryLine(line);
        if (parsed.Sent) {
            by_id[parsed.Sent->Id] = history.Messages.size();
            history.Messages.push_back({*parsed.Sent, std::nullopt, std::nullopt});
        } else if (parsed.Event) {
            auto found = by_id.find(parsed.Event->Id);
            if (found == by_id.end()) continue;  // its message lies before the tail
            SentMessage& message = history.Messages[found->second];
            std::optional<EventEntry>& slot = parsed.Event->Event == MessageEvent::Read ? message.Read : message.Replaced;
            if (!slot) slot = parsed.Event;  // another program may have told it too: the first counts
        } else {
            ++history.Damaged;
        }
    }
    return history;
}

std::string DamagedNotice(const std::string& shown, std::size_t damaged) {
    return shown + ": " + std::to_string(damaged) + (damaged == 1 ? " damaged line" : " damaged lines") + " skipped";
}

HistoryFollower::HistoryFollower(HistoryLog log) : log_(std::move(log)) {
    struct stat info {};
    if (!log_.Off() && ::stat(log_.Path.c_str(), &info) == 0) {
        offset_ = static_cast<std::uint64_t>(info.st_size);
        inode_ = info.st_ino;
    }
}

std::vector<HistoryLine> HistoryFollower::TakeNew(std::size_t& damaged) {
    std::vector<HistoryLine> lines;
    if (log_.Off()) return lines;
    int fd = ::open(log_.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return lines;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return lines;
    }
    // Moved aside and begun anew: the new log from its start.
    if (info.st_ino != inode_ || static_cast<std::uint64_t>(info.st_size) < offset_) {
        inode_ = info.st_ino;
        offset_ = 0;
        partial_.clear();
    }
    std::string bytes(static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) - offset_), '\0');
    const ssize_t got = bytes.empty() ? 0 : ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset_));
    ::close(fd);
    if (got <= 0) return lines;
    bytes.resize(static_cast<std::size_t>(got));
    offset_ += bytes.size();
    bytes = partial_ + bytes;
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
        if (end == at) continue;
        HistoryLine parsed = ParseHistoryLine(bytes.substr(at, end - at));
        if (!parsed.Sent && !parsed.Event) ++damaged;
        else lines.push_back(std::move(parsed));
    }
    partial_ = bytes.substr(at);
    return lines;
}

bool RecordDeliveries(const HistoryLog& log, std::span<const std::string> lines, std::string_view via,
                      std::span<const NodeDelivery> deliveries) {
    if (log.Off()) return true;
    const std::string time = IsoTime(std::chrono::system_clock::now());
    const bool any_replaced =
        std::any_of(deliveries.begin(), deliveries.end(), [](const NodeDelivery& d) { return d.Replaced; });
    const std::map<int, std::string> waiting = any_replaced ? WaitingIds(log) : std::map<int, std::string>{};
    std::vector<std::string> text;
    for (const std::string& line : lines) text.push_back(LineText(line));
    // Appended in one write, under one lock.
    std::string appended;
    for (const NodeDelivery& delivery : deliveries) {
        if (delivery.Node < LowestNode) continue;
        if (auto before = waiting.find(delivery.Node); delivery.Replaced && before != waiting.end())
            appended += EventLine({before->second, time, 0, MessageEvent::Replaced});
        SentEntry entry;
        entry.Id = NewMessageId();
        entry.Time = time;
        entry.Node = delivery.Node;
        if (delivery.On == CallerNow::Caller) entry.Caller = Cp437ToUtf8(delivery.Caller.view());
        entry.Lines = text;
        entry.Result = !delivery.Sent      ? SendResult::NotSent
                       : delivery.Replaced ? SendResult::ReplacedUnseen
                                           : SendResult::Sent;
        entry.Reason = delivery.Why.Whole();
        entry.Via = std::string(via);
        entry.Path = delivery.Path.str();
        appended += SentLine(entry);
    }
    return appended.empty() || AppendHistory(log, appended);
}

std::int64_t ReadAfterMs(std::int64_t sent_unix, std::int64_t read_unix) {
    return std::max<std::int64_t>(0, read_unix - sent_unix) * 1000;
}

std::string MessageState(const SentMessage& message, std::int64_t now) {
    const SentEntry& sent = message.Sent;
    auto since = [&sent](std::int64_t at) { return DurationText((at - sent.UnixTime) * 1000).str(); };
    if (!sent.Delivered()) return "NOT SENT: " + sent.Reason;
    if (message.Read)
        return message.Read->Time ? "read after " + DurationText(ReadAfterMs(sent.UnixTime, message.Read->UnixTime)).str()
                                  : "read";
    if (message.Replaced) return "replaced";
    return "waiting " + since(now);
}

namespace {

Json MessageObject(const SentMessage& message) {
    Json json = SentJson(message.Sent);
    json["read"] = message.Read ? (message.Read->Time ? Json(*message.Read->Time) : Json("unknown")) : Json(nullptr);
    json["replaced"] = message.Replaced && message.Replaced->Time ? Json(*message.Replaced->Time) : Json(nullptr);
    return json;
}

}  // namespace

std::string MessageJson(const SentMessage& message) { return Dump(MessageObject(message)); }

std::string MessagesJson(const std::vector<SentMessage>& messages) {
    Json list = Json::array();
    for (const SentMessage& message : messages) list.push_back(MessageObject(message));
    Json document = Json::object();
    document["messages"] = std::move(list);
    return Dump(document);
}

}  // namespace quill
