#include "bbs/history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "bbs/node_table.h"
#include "runtime/code_page.h"
#include "runtime/random.h"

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

std::string StringOf(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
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

// A message line as the history keeps it: each control byte (a tab, the BBS's
// display codes) as itself, which the JSON escapes, so that the bytes sent
// can be given back; every other byte as its glyph.
std::string HistoryLineText(std::string_view cp437) {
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

std::string MessageJson(const SentMessage& message) {
    Json json = SentJson(message.Sent);
    json["read"] = message.Read ? (message.Read->Time ? Json(*message.Read->Time) : Json("unknown")) : Json(nullptr);
    json["replaced"] = message.Replaced && message.Replaced->Time ? Json(*message.Replaced->Time) : Json(nullptr);
    return Dump(json);
}

}  // namespace quill
