#include "bbs/store_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "bbs/store_rows.h"

namespace quill::store {

namespace {

using Json = nlohmann::json;

// A log line longer than the longest entry a log could hold of a bounded
// message (every character escaped) is no entry.
constexpr std::size_t ImportLineMost = std::size_t{2} << 20;

// Bytes in a JSON text: each byte the character of its value (U+0000 to
// U+00FF), which JSON holds as it is, and back.
std::string BytesAsText(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte >= 0x80) text += static_cast<char>(0xC0 | byte >> 6);
        text += static_cast<char>(byte >= 0x80 ? 0x80 | (byte & 0x3F) : byte);
    }
    return text;
}
std::string BytesOfText(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        bytes += static_cast<char>(c >= 0xC0 && at + 1 < text.size() ? (c & 0x1F) << 6 | (text[++at] & 0x3F) : c);
    }
    return bytes;
}

NewMessage SetAsideMessage(const Json& json) {
    NewMessage message;
    SentEntry& sent = message.Sent;
    sent.Id = json.at("id").get<std::string>();
    sent.Time = json.at("time").get<std::string>();
    sent.UnixTime = json.at("unix").get<std::int64_t>();
    sent.Node = json.at("node").get<int>();
    if (json.at("caller").is_string()) sent.Caller = json.at("caller").get<std::string>();
    sent.Lines = json.at("lines").get<std::vector<std::string>>();
    sent.Result = ResultOf(json.at("result").get<std::int64_t>());
    sent.Reason = json.at("reason").get<std::string>();
    sent.Via = json.at("via").get<std::string>();
    sent.Path = json.at("path").get<std::string>();
    message.DeliveredNs = json.at("ns").get<std::int64_t>();
    message.Bytes = BytesOfText(json.at("bytes").get<std::string>());
    return message;
}
EventEntry SetAsideEvent(const Json& json) {
    EventEntry event;
    event.Id = json.at("id").get<std::string>();
    if (json.at("time").is_string()) event.Time = json.at("time").get<std::string>();
    event.UnixTime = json.at("unix").get<std::int64_t>();
    event.Event = json.at("replaced").get<bool>() ? MessageEvent::Replaced : MessageEvent::Read;
    return event;
}

// The log's lines, imported as the log's readers merge them: a message
// with its first read and its first replaced event.
struct LogImport {
    sql::Database& Db;
    StoreImport& Found;

    void Line(const std::string& line) {
        if (line.empty()) return;
        if (line.size() > ImportLineMost) {
            ++Found.Damaged;
            return;
        }
        HistoryLine parsed = ParseHistoryLine(line);
        if (parsed.Sent) {
            SentEntry& sent = *parsed.Sent;
            Bound(sent);
            const bool kept = !sent.Id.empty() && sent.Id.size() <= StoredIdChars &&
                              Insert(Db, sent, NanosecondsOf(sent.UnixTime), 0);
            ++(kept ? Found.Messages : Found.Damaged);
        } else if (parsed.Event) {
            MarkEvent(Db, *parsed.Event, 0);  // one whose message is not there is skipped, as readers do
        } else {
            ++Found.Damaged;
        }
    }

    bool File(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) return false;
            throw Failure{StoreProblem::LogUnreadable};
        }
        std::string line;
        char block[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                ::close(fd);
                throw Failure{StoreProblem::LogUnreadable};
            }
            if (got == 0) break;
            for (std::string_view rest(block, static_cast<std::size_t>(got)); !rest.empty();) {
                const std::size_t end = rest.find('\n');
                // Past its bound a line is only counted: its bytes are not kept.
                const std::string_view part = rest.substr(0, end);
                if (line.size() <= ImportLineMost) line.append(part.substr(0, ImportLineMost + 1 - line.size()));
                if (end == std::string_view::npos) break;
                Line(line);
                line.clear();
                rest.remove_prefix(end + 1);
            }
        }
        ::close(fd);
        Line(line);  // a last line without its line end
        return true;
    }
};

}  // namespace

bool ImportLog(sql::Database& db, const std::string& path, StoreImport& found) { return LogImport{db, found}.File(path); }

std::string SetAsideLine(const std::vector<NewMessage>& batch) {
    Json messages = Json::array();
    for (const NewMessage& message : batch) {
        const SentEntry& sent = message.Sent;
        messages.push_back({{"id", sent.Id}, {"time", sent.Time}, {"unix", sent.UnixTime}, {"node", sent.Node},
                            {"caller", sent.Caller ? Json(*sent.Caller) : Json(nullptr)}, {"lines", sent.Lines},
                            {"result", CodeOf(sent.Result)}, {"reason", sent.Reason}, {"via", sent.Via},
                            {"path", sent.Path}, {"ns", message.DeliveredNs}, {"bytes", BytesAsText(message.Bytes)}});
    }
    return Json{{"record", messages}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}
std::string SetAsideLine(const EventEntry& event) {
    const Json mark = {{"id", event.Id}, {"time", event.Time ? Json(*event.Time) : Json(nullptr)},
                       {"unix", event.UnixTime}, {"replaced", event.Event == MessageEvent::Replaced}};
    return Json{{"mark", mark}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A line cut short or damaged is skipped; a message the store has
// already (taken in before a taker failed to remove its file) too.
bool TakeInLine(sql::Database& db, const std::string& line, std::int64_t change) {
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object()) return false;
    try {
        if (json.contains("mark")) return MarkEvent(db, SetAsideEvent(json.at("mark")), change);
        bool changed = false;
        LastFile last;
        std::vector<NewMessage> batch;
        for (const Json& one : json.at("record")) batch.push_back(SetAsideMessage(one));
        for (NewMessage& message : batch) {
            sql::Statement known = db.Prepare("SELECT 1 FROM messages WHERE id = ?");
            if (known.With(message.Sent.Id).Step()) continue;
            Bound(message.Sent);
            RecordOne(db, message, change, last);
            changed = true;
        }
        return changed;
    } catch (const Json::exception&) {
        return false;
    }
}

}  // namespace quill::store
