/*
 * Writes sent messages and what later happened to them as lines of JSON, and reads such lines
 * back. SentLine and EventLine build a JSON document and dump it; ParseHistoryLine turns one line
 * into a sent message, an event or neither. MessageJson and MessagesJson write a message joined
 * with its events through JsonLine, which appends text directly and must keep to the form the
 * library's dump gives. The same name tables serve writing and reading, so a word changed in them
 * no longer matches lines already written.
 */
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

// The table is taken by reference so that its length is deduced. A value without a row gives the
// empty text, which ValueOf would not recognise when the line is read back.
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
    // An indent of -1 keeps the document on one line, which the line-by-line log depends on. The
    // replace handler puts U+FFFD for bytes that are not UTF-8, where the default would throw.
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The byte 7F is never part of a longer UTF-8 character, so replacing it cannot split one. The
    // escape put in holds no 7F itself, so the search can go on from the same place.
    for (std::size_t at = 0; (at = text.find('\x7f', at)) != std::string::npos;) text.replace(at, 1, "\\u007f");
    return text + "\n";
}

bool ControlByte(char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f'; }

// A missing key and a value of another type both give the empty text, so a caller need not check
// first.
std::string StringOf(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether the text is well-formed UTF-8, as the JSON writer's decoder
// takes it: no overlong form, no surrogate, nothing past U+10FFFF.
bool WellFormedUtf8(std::string_view text) {
    // Plain ASCII, the usual case, is settled in one pass without decoding.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        // These bounds apply to the second byte only, where the overlong forms, surrogates and
        // values past the end show. E0 80 80 fails because 80 is below A0, and ED A0 80 because A0
        // is above 9F. Later bytes need only lie in 80 to BF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so a character cut off at the end is refused before any byte
        // past the text is looked at.
        if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return false;
        for (std::size_t i = 2; i < length; ++i)
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return false;
        at += length;
    }
    return true;
}

// One JSON object on a line, written as nlohmann's compact dump writes it
// (and the log before wrote it), without building a document: --history
// prints thousands of messages, each a few microseconds.
class JsonLine {
public:
    explicit JsonLine(JsonControls controls) : controls_(controls) {
        text_.reserve(512);
        text_ = "{";
    }
    // Starts a member, and one value must follow it. The comma depends on the length: only the
    // opening brace stands before the first key. The key is copied unescaped, so it must hold
    // nothing that JSON escapes.
    JsonLine& Key(const char* key) {
        if (text_.size() > 1) text_ += ',';
        text_ += '"';
        text_ += key;
        text_ += "\":";
        return *this;
    }
    JsonLine& Number(int value) {
        text_ += std::to_string(value);
        return *this;
    }
    // Copies the name unescaped, for the fixed words of the tables; text from outside goes through
    // String.
    JsonLine& Name(const char* name) {
        text_ += '"';
        text_ += name;
        text_ += '"';
        return *this;
    }
    JsonLine& Maybe(const std::optional<std::string>& value) {
        if (!value) text_ += "null";
        else String(*value);
        return *this;
    }
    // Appends runs of ordinary bytes whole and stops only at a special one. With question marks, a
    // tab between a and b gives a?b, otherwise a\tb; quotes and backslashes are escaped either
    // way, or the JSON would break.
    JsonLine& String(std::string_view value) {
        if (!WellFormedUtf8(value)) return Replaced(value);
        text_ += '"';
        const bool marks = controls_ == JsonControls::AsQuestionMarks;
        for (std::size_t at = 0; at < value.size();) {
            // The bytes that are themselves, at once.
            std::size_t plain = at;
            while (plain < value.size() && !Special(value, plain, marks)) ++plain;
            text_.append(value.data() + at, plain - at);
            if (plain == value.size()) break;
            const char c = value[plain];
            at = plain + 1;
            if (!marks || c == '"' || c == '\\') {
                Escape(c);
                continue;
            }
            text_ += '?';
            // C2 is special only when Special has seen a C1 byte after it, so the skipped byte is
            // there. C2 85 becomes a single question mark.
            if (static_cast<unsigned char>(c) == 0xC2) ++at;  // C1 is two bytes
        }
        text_ += '"';
        return *this;
    }
    JsonLine& Strings(const std::vector<std::string>& values) {
        text_ += '[';
        for (const std::string& value : values) {
            // Comparing addresses finds the first element even when a later one holds the same
            // text.
            if (&value != &values.front()) text_ += ',';
            String(value);
        }
        text_ += ']';
        return *this;
    }
    // Moves the text out, so nothing may be appended to this object afterwards.
    std::string End() { return std::move(text_) + "}\n"; }

private:
    // A byte that is not itself in the JSON: one it escapes, or with
    // question marks a control (C1 is C2 80-C2 9F in UTF-8).
    static bool Special(std::string_view value, std::size_t at, bool marks) {
        const auto byte = static_cast<unsigned char>(value[at]);
        // The mask keeps the top three bits, so 80 to 9F match and A0 to BF do not: C2 85 is a
        // control, C2 A9 a printable character.
        if (marks && byte == 0xC2 && at + 1 < value.size() && (static_cast<unsigned char>(value[at + 1]) & 0xE0) == 0x80)
            return true;
        return byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\';
    }
    void Escape(char c) {
        switch (c) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\b': text_ += "\\b"; break;
            case '\f': text_ += "\\f"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                text_ += escaped;
            }
        }
    }
    // Rare: what is no character, as the library replaces it.
    JsonLine& Replaced(std::string_view value) {
        const std::string text = controls_ == JsonControls::AsQuestionMarks ? Utf8WithoutControls(value) : std::string(value);
        // The library's dump brings its own quotes, so none are added here; DEL is the one
        // character it leaves raw.
        for (char c : Json(text).dump(-1, ' ', false, Json::error_handler_t::replace))
            text_ += c == '\x7f' ? std::string("\\u007f") : std::string(1, c);
        return *this;
    }

    JsonControls controls_;
    std::string text_;
};

// The ordered JSON type keeps the keys as inserted, and MessageJson writes the same keys in the
// same order, so a change here belongs there too. The reason is written only for a message not
// sent, and the path only when there is one.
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
    // The colon goes in before the last two digits: 2024-05-01T12:00:00+0100 has 24 characters, so
    // it is inserted at 22.
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
}

std::optional<std::int64_t> ParseIsoTime(const std::string& text) {
    int year, month, day, hour, minute, second;
    char sign = 0;
    int zone_hours = 0, zone_minutes = 0, used = 0;
    // %n stores how far the scan got and is not counted among the six fields; the zone is read
    // from there. The fields are used only after all six have matched.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
        return std::nullopt;
    const std::string zone = text.substr(static_cast<std::size_t>(used));
    // Z leaves the offset at zero. Anything else must be a signed hour and minute with a colon, so
    // a time without a zone is refused, not taken as local.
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
    // timegm takes the fields as UTC, and the zone's offset is then taken away. 12:00:00+01:00
    // less 3600 seconds is 11:00 UTC, while -05:00 has an offset of -18000, which makes it 17:00.
    return static_cast<std::int64_t>(::timegm(&utc)) - (sign == '-' ? -offset : offset);
}

// A message line as the history keeps it: each control byte (a tab, the BBS's
// display codes) as itself, which the JSON escapes, so that the bytes sent
// can be given back; every other byte as its glyph.
std::string HistoryLineText(std::string_view cp437) {
    std::string utf8;
    while (!cp437.empty()) {
        const auto control = std::find_if(cp437.begin(), cp437.end(), ControlByte);
        // Each turn takes the bytes before the next control, then the control itself. For A, tab,
        // B the first turn takes A and the tab; the second finds no control, converts B and ends,
        // the min keeping the removal within what is left.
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
    // With exceptions turned off, text that is no JSON comes back as a discarded value. A line
    // that cannot be used, a half-written one say, gives a result with neither Sent nor Event set.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("id") || !json["id"].is_string()) return parsed;
    // The event key alone decides the kind of line; a sent message has none. The contains tests
    // must come before the brackets, because looking up a missing key in a const object is
    // undefined.
    if (json.contains("event")) {
        EventEntry event;
        event.Id = json["id"].get<std::string>();
        const std::optional<MessageEvent> kind = ValueOf(EventNames, StringOf(json, "event"));
        if (!kind) return parsed;
        event.Event = *kind;
        if (json.contains("time") && json["time"].is_string()) {
            event.Time = json["time"].get<std::string>();
            // A time that cannot be parsed is kept as text, with 0 as its Unix time.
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
    // Elements that are not strings are passed over, and the rest of the message is kept.
    for (const Json& text : json["lines"])
        if (text.is_string()) sent.Lines.push_back(text.get<std::string>());
    const std::optional<SendResult> result = ValueOf(ResultNames, StringOf(json, "result"));
    // A missing or unknown result drops the whole line, since whether the message was delivered
    // could not be told.
    if (!result) return parsed;
    sent.Result = *result;
    sent.Reason = StringOf(json, "reason");
    sent.Via = StringOf(json, "via");
    sent.Path = StringOf(json, "path");
    parsed.Sent = std::move(sent);
    return parsed;
}

std::int64_t ReadAfterMs(std::int64_t sent_unix, std::int64_t read_unix) {
    // A read stamped before its send counts as no delay. Sent at 100 and read at 160 gives 60000;
    // read at 90 gives 0.
    return std::max<std::int64_t>(0, read_unix - sent_unix) * 1000;
}

std::string MessageState(const SentMessage& message, std::int64_t now) {
    const SentEntry& sent = message.Sent;
    auto since = [&sent](std::int64_t at) { return DurationText((at - sent.UnixTime) * 1000).str(); };
    // The order of the tests is the order of precedence: a failed send first, then a read, then a
    // replacement, and only a message with none of these is waiting.
    if (!sent.Delivered()) return "NOT SENT: " + sent.Reason;
    if (message.Read)
        return message.Read->Time ? "read after " + DurationText(ReadAfterMs(sent.UnixTime, message.Read->UnixTime)).str()
                                  : "read";
    if (message.Replaced) return "replaced";
    return "waiting " + since(now);
}

std::string MessageJson(const SentMessage& message, JsonControls controls) {
    const SentEntry& sent = message.Sent;
    JsonLine line{controls};
    line.Key("id").String(sent.Id);
    line.Key("time").String(sent.Time);
    line.Key("node").Number(sent.Node);
    line.Key("caller").Maybe(sent.Caller);
    line.Key("lines").Strings(sent.Lines);
    line.Key("result").Name(NameOf(ResultNames, sent.Result));
    if (sent.Result == SendResult::NotSent) line.Key("reason").String(sent.Reason);
    line.Key("via").String(sent.Via);
    if (!sent.Path.empty()) line.Key("path").String(sent.Path);
    // Three cases stay apart in the output: null for a message not read, the time when it is
    // known, and this word for a read whose time is not.
    const std::optional<std::string> unknown = std::string("unknown");
    line.Key("read").Maybe(message.Read ? (message.Read->Time ? message.Read->Time : unknown) : std::nullopt);
    line.Key("replaced").Maybe(message.Replaced ? message.Replaced->Time : std::nullopt);
    return line.End();
}

std::string MessagesJson(const std::vector<SentMessage>& messages) {
    // An empty list skips the loop and still gives a complete document, with an empty array.
    std::string document = "{\"messages\":[";
    for (const SentMessage& message : messages) {
        if (&message != &messages.front()) document += ',';
        document += MessageJson(message);
        // Each message ends in a brace and a line feed; without the line feed the objects join
        // into one line.
        document.pop_back();  // its line end
    }
    return document + "]}\n";
}

}  // namespace quill
