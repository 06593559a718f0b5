#include "bbs/board_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <utility>

#include "bbs/node_message.h"
#include "runtime/paths.h"
#include "runtime/random.h"
#include "runtime/sqlite.h"

namespace quill {

namespace {

using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

struct ProblemText {
    StoreProblem Of;
    const char* Words;
    const char* Fix;
};
constexpr ProblemText ProblemTexts[] = {
    {StoreProblem::None, "is in order", ""},
    {StoreProblem::Locked, "is locked by another program",
     "wait a moment; if it lasts, end the program that holds it (fuser names it)"},
    {StoreProblem::ReadOnly, "cannot be written", "give this user write permission on the database and its directory"},
    {StoreProblem::Full, "is full: its disk has no room left", "make room on the disk of the state directory"},
    {StoreProblem::Damaged, "is damaged",
     "keep a copy, then recover what it holds into a new one with sqlite3's .recover, or move it aside"},
    {StoreProblem::TooNew, "was made by a newer version of Quillomatic",
     "run that version, or move the database aside to begin a new one"},
    {StoreProblem::CannotOpen, "cannot be opened",
     "check that the state directory exists, is a directory, and that this user may enter it"},
    {StoreProblem::LogUnreadable, "cannot be made: the history log to import cannot be read",
     "make sent.jsonl readable by this user, or move it aside"},
    {StoreProblem::Failed, "failed", "check it with: sqlite3 board.db 'PRAGMA integrity_check'"},
};

const ProblemText& TextOf(StoreProblem problem) {
    for (const ProblemText& text : ProblemTexts)
        if (text.Of == problem) return text;
    return ProblemTexts[std::size(ProblemTexts) - 1];
}

// What SQLite's result codes, and the system's errors behind them, mean
// for the board.
constexpr std::pair<int, StoreProblem> CodeProblems[] = {
    {SQLITE_BUSY, StoreProblem::Locked},     {SQLITE_LOCKED, StoreProblem::Locked},
    {SQLITE_READONLY, StoreProblem::ReadOnly}, {SQLITE_FULL, StoreProblem::Full},
    {SQLITE_CORRUPT, StoreProblem::Damaged}, {SQLITE_NOTADB, StoreProblem::Damaged},
    {SQLITE_CANTOPEN, StoreProblem::CannotOpen}, {SQLITE_PERM, StoreProblem::ReadOnly},
};
constexpr std::pair<int, StoreProblem> ErrnoProblems[] = {
    {ENOSPC, StoreProblem::Full},   {EDQUOT, StoreProblem::Full},    {EROFS, StoreProblem::ReadOnly},
    {EACCES, StoreProblem::ReadOnly}, {EPERM, StoreProblem::ReadOnly},
};

StoreProblem ProblemOf(const sql::Error& error) {
    StoreProblem problem = StoreProblem::Failed;
    for (const auto& [code, of] : CodeProblems)
        if (code == error.Primary()) problem = of;
    if (problem == StoreProblem::Failed || problem == StoreProblem::CannotOpen)
        for (const auto& [code, of] : ErrnoProblems)
            if (code == error.SystemErrno()) problem = of;
    return problem;
}

// A failure the store finds itself.
struct StoreFailure {
    StoreProblem Problem;
};

// How the result of an attempt is kept: 0 sent, 1 not sent, 2 replaced
// unseen; the schema's "result != 1" is "delivered".
constexpr std::pair<SendResult, std::int64_t> ResultCodes[] = {
    {SendResult::Sent, 0}, {SendResult::NotSent, 1}, {SendResult::ReplacedUnseen, 2}};

std::int64_t CodeOf(SendResult result) {
    for (const auto& [of, code] : ResultCodes)
        if (of == result) return code;
    return 0;
}
SendResult ResultOf(std::int64_t code) {
    for (const auto& [of, value] : ResultCodes)
        if (value == code) return of;
    return SendResult::Sent;
}

// Each takes the schema one version further; the database's user_version
// says how many it has had. A step, once released, never changes.
constexpr const char* Migrations[] = {
    // The messages and what became of them (read, replaced: 1 once told,
    // the time when known); the bytes their files were given, each text
    // once however many nodes and days it went to; the web's sign-ins; the
    // count of changes a follower asks from; and the logs imported. The
    // open messages and each node's messages by the time their files were
    // written are indexed, for what waits where.
    R"(
CREATE TABLE messages (
    seq INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    time TEXT NOT NULL,
    unix_time INTEGER NOT NULL,
    delivered_ns INTEGER NOT NULL,
    node INTEGER NOT NULL,
    caller TEXT,
    lines TEXT,
    result INTEGER NOT NULL CHECK (result IN (0, 1, 2)),
    reason TEXT NOT NULL,
    via TEXT NOT NULL,
    path TEXT NOT NULL,
    read INTEGER NOT NULL DEFAULT 0,
    read_time TEXT,
    read_unix INTEGER NOT NULL DEFAULT 0,
    replaced INTEGER NOT NULL DEFAULT 0,
    replaced_time TEXT,
    replaced_unix INTEGER NOT NULL DEFAULT 0,
    changed INTEGER NOT NULL,
    file INTEGER REFERENCES message_files (seq)
) STRICT;
CREATE INDEX messages_open ON messages (node, delivered_ns) WHERE result != 1 AND read = 0 AND replaced = 0;
CREATE INDEX messages_node ON messages (node, delivered_ns);
CREATE INDEX messages_changed ON messages (changed);
CREATE INDEX messages_file ON messages (file) WHERE file IS NOT NULL;
CREATE TABLE message_files (
    seq INTEGER PRIMARY KEY,
    digest BLOB NOT NULL UNIQUE,
    bytes BLOB NOT NULL
) STRICT;
CREATE TABLE sessions (
    seq INTEGER PRIMARY KEY,
    digest BLOB NOT NULL UNIQUE,
    expires INTEGER NOT NULL
) STRICT;
CREATE TABLE counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL) STRICT, WITHOUT ROWID;
INSERT INTO counters VALUES ('changes', 0);
CREATE TABLE imports (
    path TEXT NOT NULL,
    kept_as TEXT NOT NULL,
    messages INTEGER NOT NULL,
    damaged INTEGER NOT NULL,
    at INTEGER NOT NULL
) STRICT;
)",
};
constexpr int SchemaVersion = static_cast<int>(std::size(Migrations));

// A log line longer than the longest entry a log could hold of a bounded
// message (every character escaped) is no entry.
constexpr std::size_t ImportLineMost = std::size_t{2} << 20;

// The first chars characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t chars) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && count++ == chars) return text.substr(0, at);
    return text;
}

void Bound(SentEntry& entry) {
    entry.Time = Utf8Prefix(entry.Time, StoredTimeChars);
    if (entry.Caller) entry.Caller = Utf8Prefix(*entry.Caller, StoredNameChars);
    if (entry.Lines.size() > StoredLines) entry.Lines.resize(StoredLines);
    for (std::string& line : entry.Lines) line = Utf8Prefix(line, StoredLineChars);
    entry.Reason = Utf8Prefix(entry.Reason, StoredReasonChars);
    entry.Via = Utf8Prefix(entry.Via, StoredViaChars);
    entry.Path = Utf8Prefix(entry.Path, StoredPathChars);
}

// The lines as one text, a line apart from the next by a line end (one
// within a line, and the backslash, escaped); none for no lines, so that
// one empty line stays one. Read back without a parser: the history's
// readers take a thousand at a time.
std::optional<std::string> LinesText(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    std::string text;
    for (const std::string& line : lines) {
        if (&line != &lines.front()) text += '\n';
        for (char c : line) {
            if (c == '\\' || c == '\n') text += '\\';
            text += c == '\n' ? 'n' : c;
        }
    }
    return text;
}
std::vector<std::string> LinesOf(const std::optional<std::string>& text) {
    std::vector<std::string> lines;
    if (!text) return lines;
    lines.emplace_back();
    for (std::size_t at = 0; at < text->size(); ++at) {
        const char c = (*text)[at];
        if (c == '\n')
            lines.emplace_back();
        else if (c == '\\' && at + 1 < text->size())
            lines.back() += (*text)[++at] == 'n' ? '\n' : (*text)[at];
        else
            lines.back() += c;
    }
    return lines;
}

std::int64_t Nanoseconds(SystemClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}
std::int64_t Seconds(SystemClock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// A log's time in seconds as the nanoseconds its file was written at; a
// time no clock could give is held at the ends.
std::int64_t NanosecondsOf(std::int64_t seconds) {
    constexpr std::int64_t Most = INT64_MAX / 1'000'000'000;
    return std::clamp(seconds, -Most, Most) * 1'000'000'000;
}

std::string Digest(std::string_view value) {
    sha256_ctx context;
    ::sha256_init(&context);
    ::sha256_update(&context, value.size(), reinterpret_cast<const std::uint8_t*>(value.data()));
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    ::sha256_digest(&context, digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

#define MESSAGE_ROW                                                                                           \
    "SELECT id, time, unix_time, node, caller, lines, result, reason, via, path, read, read_time, read_unix, " \
    "replaced, replaced_time, replaced_unix, changed FROM messages "

SentMessage MessageOf(const sql::Statement& row) {
    SentMessage message;
    SentEntry& sent = message.Sent;
    sent.Id = row.Text(0);
    sent.Time = row.Text(1);
    sent.UnixTime = row.Int(2);
    sent.Node = static_cast<int>(row.Int(3));
    sent.Caller = row.OptionalText(4);
    sent.Lines = LinesOf(row.OptionalText(5));
    sent.Result = ResultOf(row.Int(6));
    sent.Reason = row.Text(7);
    sent.Via = row.Text(8);
    sent.Path = row.Text(9);
    if (row.Int(10)) message.Read = EventEntry{sent.Id, row.OptionalText(11), row.Int(12), MessageEvent::Read};
    if (row.Int(13)) message.Replaced = EventEntry{sent.Id, row.OptionalText(14), row.Int(15), MessageEvent::Replaced};
    return message;
}

std::vector<SentMessage> MessagesOf(sql::Statement& rows) {
    std::vector<SentMessage> messages;
    while (rows.Step()) messages.push_back(MessageOf(rows));
    return messages;
}

// The change a transaction's writes are marked with, and the count of
// changes moved on to it once one was made.
std::int64_t NextChange(sql::Database& db) {
    sql::Statement next = db.Prepare("SELECT value + 1 FROM counters WHERE name = 'changes'");
    if (!next.Step()) throw StoreFailure{StoreProblem::Damaged};
    return next.Int(0);
}
void Counted(sql::Database& db, std::int64_t change) {
    db.Prepare("UPDATE counters SET value = ? WHERE name = 'changes'").With(change).Run();
}

// The message on the node whose file was written up to upto_ns, still
// open, is settled by the write that came after it: replaced when that
// one found it there, read (nobody knows when) when its file was gone.
void Settle(sql::Database& db, int node, std::int64_t upto_ns, SendResult by, const std::string& time, std::int64_t unix,
            std::int64_t change) {
    if (by == SendResult::ReplacedUnseen)
        db.Prepare("UPDATE messages SET replaced = 1, replaced_time = ?, replaced_unix = ?, changed = ? "
                   "WHERE node = ? AND result != 1 AND read = 0 AND replaced = 0 AND delivered_ns <= ?")
            .With(time, unix, change, node, upto_ns)
            .Run();
    else
        db.Prepare("UPDATE messages SET read = 1, read_time = NULL, read_unix = 0, changed = ? "
                   "WHERE node = ? AND result != 1 AND read = 0 AND replaced = 0 AND delivered_ns <= ?")
            .With(change, node, upto_ns)
            .Run();
}

// The entry as it is, bounded; the row's seq, or none for an id the store
// has already.
std::optional<std::int64_t> Insert(sql::Database& db, const SentEntry& sent, std::int64_t delivered_ns, std::int64_t change,
                                   std::optional<std::int64_t> file = std::nullopt) {
    sql::Statement insert = db.Prepare(
        "INSERT OR IGNORE INTO messages (id, time, unix_time, delivered_ns, node, caller, lines, result, reason, via, "
        "path, changed, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING seq");
    insert.With(sent.Id, sent.Time, sent.UnixTime, delivered_ns, sent.Node, sent.Caller, LinesText(sent.Lines),
                CodeOf(sent.Result), sent.Reason, sent.Via, sent.Path, change, file);
    if (!insert.Step()) return std::nullopt;
    return insert.Int(0);
}

// The row of a file's bytes, kept once whatever number of messages were
// given them.
std::int64_t FileOf(sql::Database& db, const std::string& bytes) {
    const std::string digest = Digest(bytes);
    sql::Statement known = db.Prepare("SELECT seq FROM message_files WHERE digest = ?");
    if (known.BindBlob(1, digest).Step()) return known.Int(0);
    sql::Statement insert = db.Prepare("INSERT INTO message_files (digest, bytes) VALUES (?, ?) RETURNING seq");
    if (!insert.BindBlob(1, digest).BindBlob(2, bytes).Step()) throw StoreFailure{StoreProblem::Failed};
    return insert.Int(0);
}

// The first to tell it records it; false when it was told already or the
// message is not there.
bool MarkEvent(sql::Database& db, const EventEntry& event, std::int64_t change) {
    const std::optional<std::string> time =
        event.Time ? std::optional<std::string>(Utf8Prefix(*event.Time, StoredTimeChars)) : std::nullopt;
    if (event.Event == MessageEvent::Read)
        db.Prepare("UPDATE messages SET read = 1, read_time = ?, read_unix = ?, changed = ? WHERE id = ? AND read = 0")
            .With(time, event.UnixTime, change, event.Id)
            .Run();
    else
        db.Prepare("UPDATE messages SET replaced = 1, replaced_time = ?, replaced_unix = ?, changed = ? "
                   "WHERE id = ? AND replaced = 0")
            .With(time, event.UnixTime, change, event.Id)
            .Run();
    return db.Changes() > 0;
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}
std::string Unhex(const std::string& hex) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(value(hex[at]) << 4 | value(hex[at + 1]));
    return bytes;
}

// A write that could not wait for the lock, as a line of the file it is
// set aside in: a batch of attempts, or a message's fate.
std::string SetAsideLine(const std::vector<NewMessage>& batch) {
    Json messages = Json::array();
    for (const NewMessage& message : batch) {
        const SentEntry& sent = message.Sent;
        messages.push_back({{"id", sent.Id}, {"time", sent.Time}, {"unix", sent.UnixTime}, {"node", sent.Node},
                            {"caller", sent.Caller ? Json(*sent.Caller) : Json(nullptr)}, {"lines", sent.Lines},
                            {"result", CodeOf(sent.Result)}, {"reason", sent.Reason}, {"via", sent.Via},
                            {"path", sent.Path}, {"ns", message.DeliveredNs}, {"bytes", Hex(message.Bytes)}});
    }
    return Json{{"record", messages}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}
std::string SetAsideLine(const EventEntry& event) {
    const Json mark = {{"id", event.Id}, {"time", event.Time ? Json(*event.Time) : Json(nullptr)},
                       {"unix", event.UnixTime}, {"replaced", event.Event == MessageEvent::Replaced}};
    return Json{{"mark", mark}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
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
    message.Bytes = Unhex(json.at("bytes").get<std::string>());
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

    // False when there is no such log.
    bool File(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) return false;
            throw StoreFailure{StoreProblem::LogUnreadable};
        }
        std::string line;
        char block[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                ::close(fd);
                throw StoreFailure{StoreProblem::LogUnreadable};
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

// The database as a file that does not change, as SQLite's URI names it.
std::string UnchangingUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

// A name beside path that no file has yet.
std::string FreeName(const std::string& path) {
    std::string name = path;
    struct stat info {};
    for (int n = 2; ::lstat(name.c_str(), &info) == 0 && n < 1000; ++n) name = path + "." + std::to_string(n);
    return name;
}

}  // namespace

const char* StoreProblemWords(StoreProblem problem) { return TextOf(problem).Words; }
const char* StoreProblemFix(StoreProblem problem) { return TextOf(problem).Fix; }

std::size_t StoredBytesMost() {
    static const std::size_t most = [] {
        const std::string line(StoredLineChars, 'x');
        const std::vector<std::string_view> lines(StoredLines, line);
        return NodeMessageBytes(lines).size();
    }();
    return most;
}

struct BoardStore::Impl {
    StoreOptions Options;
    std::mutex Mutex;
    std::unique_ptr<sql::Database> Db;
    SteadyClock::time_point Deadline;
    std::optional<StoreImport> Imported;
    bool ReadOnly = false;  // opened only to read: opened anew by each call, in case it can be written now
    bool Leftovers = false;  // files set aside that a taker before left, found at the open

    // SQLite asks while another program holds the lock: wait in short
    // steps until the call's deadline, then give up.
    static int Wait(void* data, int) {
        const Impl& impl = *static_cast<const Impl*>(data);
        const SteadyClock::duration left = impl.Deadline - SteadyClock::now();
        if (left <= SteadyClock::duration::zero()) return 0;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(left, std::chrono::milliseconds(1)));
        return 1;
    }

    // The call under the lock of this object, the store opened first, its
    // failures turned into the answer's problem.
    enum class Access : std::uint8_t { Read, Write };
    template <typename Value, typename Work>
    StoreAnswer<Value> Run(Work&& work, Access access = Access::Read) {
        std::lock_guard lock(Mutex);
        Deadline = SteadyClock::now() + std::chrono::milliseconds(Options.WaitMs);
        StoreAnswer<Value> answer;
        try {
            if (!Db) Connect();
            // What others set aside goes in at a reader's first chance too,
            // if it can without waiting.
            if (access == Access::Read && !ReadOnly && (Leftovers || ::access(PendingPath().c_str(), F_OK) == 0)) {
                const SteadyClock::time_point deadline = Deadline;
                Deadline = SteadyClock::now();
                try {
                    Write(*Db, [] { return true; });
                } catch (const std::exception&) {
                }
                Deadline = deadline;
            }
            answer.Answer = work(*Db);
        } catch (const StoreFailure& failure) {
            answer.Problem = failure.Problem;
        } catch (const sql::Error& error) {
            answer.Problem = ProblemOf(error);
        } catch (const std::exception&) {
            answer.Problem = StoreProblem::Failed;
        }
        if (ReadOnly) Db.reset();
        return answer;
    }

    static mode_t ModeIn(const struct stat& directory) { return (directory.st_mode & S_ISGID) ? 0660 : 0600; }

    // The database file made where there is none: private to the user,
    // or open to the group of a shared (setgid) state directory, whose
    // group it takes. SQLite gives its journal files the same mode.
    void MakeFile() const {
        const std::string directory = SplitPath(Options.Path).Directory;
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 &&
            (errno != ENOENT || MakePrivateDirectories(directory) != 0 || ::stat(directory.c_str(), &info) != 0))
            throw StoreFailure{StoreProblem::CannotOpen};
        if (!S_ISDIR(info.st_mode)) throw StoreFailure{StoreProblem::CannotOpen};
        const mode_t mode = ModeIn(info);
        const int fd = ::open(Options.Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // whatever the umask took away
            ::close(fd);
            return;
        }
        if (errno == EEXIST) return;
        throw StoreFailure{errno == EACCES || errno == EROFS || errno == EPERM ? StoreProblem::ReadOnly
                                                                               : StoreProblem::CannotOpen};
    }

    std::unique_ptr<sql::Database> OpenAs(const std::string& name, int flags, int& version) {
        auto db = std::make_unique<sql::Database>(name, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX);
        db->SetBusyHandler(&Impl::Wait, this);
        version = std::stoi(db->Pragma("user_version"));
        return db;
    }

    // A database that cannot be written is still read: through the index
    // of its journal that a program writing it keeps, else as a file that
    // does not change, which it cannot while nobody may write there.
    std::unique_ptr<sql::Database> OpenToRead(int& version, const sql::Error& why) {
        try {
            return OpenAs(Options.Path, SQLITE_OPEN_READONLY, version);
        } catch (const sql::Error&) {
        }
        try {
            return OpenAs(UnchangingUri(Options.Path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, version);
        } catch (const sql::Error&) {
        }
        throw why;
    }

    // While another program makes the database or turns it to WAL, SQLite
    // answers busy without waiting: tried again until the deadline.
    void Connect() {
        for (;;) {
            try {
                ConnectOnce();
                return;
            } catch (const sql::Error& error) {
                if (ProblemOf(error) != StoreProblem::Locked || SteadyClock::now() >= Deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void ConnectOnce() {
        MakeFile();
        int version = 0;
        std::unique_ptr<sql::Database> db;
        ReadOnly = false;
        try {
            // Read before anything is written: a newer database is left as it is.
            db = OpenAs(Options.Path, SQLITE_OPEN_READWRITE, version);
        } catch (const sql::Error& error) {
            const StoreProblem problem = ProblemOf(error);
            if (problem != StoreProblem::CannotOpen && problem != StoreProblem::ReadOnly) throw;
            db = OpenToRead(version, error);
            ReadOnly = true;
        }
        if (version > SchemaVersion) throw StoreFailure{StoreProblem::TooNew};
        if (ReadOnly && version < SchemaVersion) throw StoreFailure{StoreProblem::ReadOnly};
        // In WAL a power cut may take back the last commits, never the
        // database's consistency: a send does not wait on the disk. The
        // write-ahead log is cut back after a big batch, not left at its size.
        db->Execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304");
        if (Options.MaxPages > 0) db->Pragma("max_page_count = " + std::to_string(Options.MaxPages));
        if (version < SchemaVersion) Migrate(*db);
        Leftovers = !Taking().empty();
        Db = std::move(db);
    }

    // The schema brought up to this version under the write lock, once
    // however many programs open it at once; a new database takes in the
    // history log.
    void Migrate(sql::Database& db) {
        db.Pragma("journal_mode = WAL");
        sql::Transaction transaction(db);
        const int from = std::stoi(db.Pragma("user_version"));
        if (from > SchemaVersion) throw StoreFailure{StoreProblem::TooNew};
        if (from == SchemaVersion) return;
        if (from == 0) {
            // A database that is not new and has no version is another program's.
            sql::Statement tables = db.Prepare("SELECT count(*) FROM sqlite_schema");
            if (tables.Step() && tables.Int(0) > 0) throw StoreFailure{StoreProblem::Damaged};
        }
        for (int step = from; step < SchemaVersion; ++step) db.Execute(Migrations[step]);
        std::vector<std::pair<std::string, std::string>> renames;
        std::optional<StoreImport> imported;
        if (from == 0 && !Options.ImportLog.empty()) imported = Import(db, renames);
        db.Pragma("user_version = " + std::to_string(SchemaVersion));
        transaction.Commit();
        // Only once it is all in: a log renamed before would be lost to a
        // failed commit.
        for (const auto& [log, kept] : renames) ::rename(log.c_str(), kept.c_str());
        Imported = std::move(imported);
    }

    StoreImport Import(sql::Database& db, std::vector<std::pair<std::string, std::string>>& renames) const {
        StoreImport found;
        LogImport import{db, found};
        for (const std::string& log : {Options.ImportLog + ".1", Options.ImportLog}) {
            const StoreImport before = found;
            if (!import.File(log)) continue;
            const std::string kept = FreeName(log + ".imported");
            db.Prepare("INSERT INTO imports (path, kept_as, messages, damaged, at) VALUES (?, ?, ?, ?, ?)")
                .With(log, kept, static_cast<std::int64_t>(found.Messages - before.Messages),
                      static_cast<std::int64_t>(found.Damaged - before.Damaged), Seconds(SystemClock::now()))
                .Run();
            renames.emplace_back(log, kept);
            found.KeptAs.push_back(kept);
        }
        return found;
    }

    // A batch to many nodes gives each the same bytes: looked up once.
    struct LastFile {
        const std::string* Bytes = nullptr;
        std::int64_t Seq = 0;
    };

    // Its id, time and moment made and its texts bounded before any
    // write, so that a batch set aside holds them too.
    static void Complete(NewMessage& message) {
        SentEntry& sent = message.Sent;
        const SystemClock::time_point now = SystemClock::now();
        if (sent.Id.empty()) sent.Id = NewMessageId();
        if (sent.Time.empty()) {
            sent.Time = IsoTime(now);
            sent.UnixTime = Seconds(now);
        }
        if (message.DeliveredNs == 0) message.DeliveredNs = Nanoseconds(now);
        Bound(sent);
    }

    static void RecordOne(sql::Database& db, const NewMessage& message, std::int64_t change, LastFile& last) {
        const SentEntry& sent = message.Sent;
        const bool delivered = sent.Result != SendResult::NotSent;
        if (delivered) Settle(db, sent.Node, message.DeliveredNs, sent.Result, sent.Time, sent.UnixTime, change);
        std::optional<std::int64_t> file;
        if (!message.Bytes.empty() && message.Bytes.size() <= StoredBytesMost()) {
            if (!last.Bytes || *last.Bytes != message.Bytes) last = {&message.Bytes, FileOf(db, message.Bytes)};
            file = last.Seq;
        }
        if (!Insert(db, sent, message.DeliveredNs, change, file))
            throw StoreFailure{StoreProblem::Failed};  // an id it has already
        if (!delivered) return;
        // Another program's write that came after this one, recorded first,
        // settles this message.
        sql::Statement later = db.Prepare(
            "SELECT result, time, unix_time FROM messages WHERE node = ? AND result != 1 AND delivered_ns > ? "
            "ORDER BY delivered_ns LIMIT 1");
        later.With(sent.Node, message.DeliveredNs);
        if (later.Step()) Settle(db, sent.Node, message.DeliveredNs, ResultOf(later.Int(0)), later.Text(1), later.Int(2), change);
    }

    // A write that finds the store locked past its wait is not lost: it
    // is set aside in a file beside the database, one line a write, and
    // the next program to get the lock takes it in. Appended whole under
    // the file's lock, to the file still under its name (a taker renames
    // it to take it).
    std::string PendingPath() const { return Options.Path + "-pending"; }
    std::string TakingPrefix() const { return PendingPath() + ".taking-"; }

    // The files set aside being taken in, oldest first.
    std::vector<std::string> Taking() const {
        const PathParts parts = SplitPath(TakingPrefix());
        std::vector<std::string> files;
        if (DIR* dir = ::opendir(parts.Directory.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string_view(entry->d_name).starts_with(parts.Name))
                    files.push_back(JoinPath(parts.Directory, entry->d_name));
            ::closedir(dir);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    bool SetAside(const std::string& line) const {
        const std::string path = PendingPath();
        struct stat directory {};
        if (::stat(SplitPath(path).Directory.c_str(), &directory) != 0) return false;
        for (int tries = 0; tries < 8; ++tries) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, ModeIn(directory));
            if (fd < 0) return false;
            struct stat open_file {}, named {};
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &open_file) != 0) {
                ::close(fd);
                return false;
            }
            if (::stat(path.c_str(), &named) == 0 && named.st_ino == open_file.st_ino && named.st_dev == open_file.st_dev) {
                if (open_file.st_size == 0 && open_file.st_uid == ::geteuid()) ::fchmod(fd, ModeIn(directory));
                ssize_t written;
                do written = ::write(fd, line.data(), line.size());
                while (written < 0 && errno == EINTR);
                return ::close(fd) == 0 && written == static_cast<ssize_t>(line.size());
            }
            ::close(fd);
        }
        return false;
    }

    // Under the write lock: what was set aside, taken in; the files to
    // remove once the transaction is committed. A taker that fails leaves
    // them under their taking names for the next.
    std::vector<std::string> TakeIn(sql::Database& db) {
        // Named by when they were taken, so that they go in in their order.
        const bool renamed = ::rename(PendingPath().c_str(),
                                      (TakingPrefix() + std::to_string(Nanoseconds(SystemClock::now())) + "-" +
                                       RandomHex(4))
                                          .c_str()) == 0;
        if (!renamed && !Leftovers) return {};
        const std::vector<std::string> files = Taking();
        const std::int64_t change = NextChange(db);
        bool changed = false;
        for (const std::string& file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            ::flock(fd, LOCK_EX);  // an append begun before the rename ends first
            std::string lines;
            char block[1 << 16];
            for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR);)
                if (got > 0) lines.append(block, static_cast<std::size_t>(got));
            ::close(fd);
            for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
                changed = TakeInLine(db, lines.substr(at, end - at), change) || changed;
        }
        if (changed) Counted(db, change);
        return files;
    }

    // A line cut short or damaged is skipped; a message the store has
    // already (taken in before a taker failed to remove its file) too.
    static bool TakeInLine(sql::Database& db, const std::string& line, std::int64_t change) {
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

    // A write under the lock, what others set aside taken in first.
    template <typename Work>
    auto Write(sql::Database& db, Work&& work) {
        sql::Transaction transaction(db);
        const std::vector<std::string> taken = TakeIn(db);
        auto result = work();
        transaction.Commit();
        for (const std::string& file : taken) ::unlink(file.c_str());
        Leftovers = false;
        return result;
    }

    // A call that writes: Run, in a write transaction.
    template <typename Value, typename Work>
    StoreAnswer<Value> Writing(Work&& work) {
        return Run<Value>([&](sql::Database& db) { return Write(db, [&] { return work(db); }); }, Access::Write);
    }
};

BoardStore::BoardStore(StoreOptions options) : impl_(std::make_unique<Impl>()) { impl_->Options = std::move(options); }

BoardStore::~BoardStore() = default;

StoreProblem BoardStore::Open() {
    return impl_->Run<bool>([](sql::Database&) { return true; }).Problem;
}

const std::optional<StoreImport>& BoardStore::Imported() const { return impl_->Imported; }

StoreProblem BoardStore::Record(std::vector<NewMessage>& batch) {
    for (NewMessage& message : batch) Impl::Complete(message);
    const StoreProblem problem = impl_
                                     ->Writing<bool>([&](sql::Database& db) {
                                         const std::int64_t change = NextChange(db);
                                         Impl::LastFile last;
                                         for (const NewMessage& message : batch) Impl::RecordOne(db, message, change, last);
                                         Counted(db, change);
                                         return true;
                                     })
                                     .Problem;
    return problem == StoreProblem::Locked && impl_->SetAside(SetAsideLine(batch)) ? StoreProblem::None : problem;
}

StoreAnswer<BoardStore::Marked> BoardStore::Mark(const EventEntry& event) {
    StoreAnswer<Marked> marked = impl_->Writing<Marked>([&](sql::Database& db) {
        const std::int64_t change = NextChange(db);
        if (MarkEvent(db, event, change)) {
            Counted(db, change);
            return Marked::First;
        }
        sql::Statement known = db.Prepare("SELECT 1 FROM messages WHERE id = ?");
        return known.With(event.Id).Step() ? Marked::Already : Marked::Unknown;
    });
    if (marked.Problem == StoreProblem::Locked && impl_->SetAside(SetAsideLine(event))) marked = {Marked::SetAside};
    return marked;
}

StoreAnswer<std::vector<SentMessage>> BoardStore::Newest(std::size_t count) {
    return impl_->Run<std::vector<SentMessage>>([&](sql::Database& db) {
        sql::Statement rows = db.Prepare(MESSAGE_ROW "ORDER BY seq DESC LIMIT ?");
        rows.With(static_cast<std::int64_t>(std::min<std::size_t>(count, INT64_MAX)));
        std::vector<SentMessage> messages;
        messages.reserve(std::min<std::size_t>(count, 10'000));
        while (rows.Step()) messages.push_back(MessageOf(rows));
        std::reverse(messages.begin(), messages.end());
        return messages;
    });
}

StoreProblem BoardStore::EachNewest(std::size_t count, const std::function<void(const SentMessage&)>& each) {
    if (count == 0) return Open();
    return impl_
        ->Run<bool>([&](sql::Database& db) {
            // From the count-th newest on, in their order: no sort, no list.
            sql::Statement rows = db.Prepare(MESSAGE_ROW
                "WHERE seq >= coalesce((SELECT seq FROM messages ORDER BY seq DESC LIMIT 1 OFFSET ?), 0) ORDER BY seq");
            rows.With(static_cast<std::int64_t>(std::min<std::size_t>(count - 1, INT64_MAX)));
            while (rows.Step()) each(MessageOf(rows));
            return true;
        })
        .Problem;
}

StoreAnswer<std::optional<SentMessage>> BoardStore::Find(const std::string& id) {
    return impl_->Run<std::optional<SentMessage>>([&](sql::Database& db) -> std::optional<SentMessage> {
        sql::Statement row = db.Prepare(MESSAGE_ROW "WHERE id = ?");
        if (!row.With(id).Step()) return std::nullopt;
        return MessageOf(row);
    });
}

StoreAnswer<std::vector<SentMessage>> BoardStore::Waiting() {
    return impl_->Run<std::vector<SentMessage>>([&](sql::Database& db) {
        sql::Statement rows =
            db.Prepare(MESSAGE_ROW "WHERE result != 1 AND read = 0 AND replaced = 0 ORDER BY node, delivered_ns, seq");
        // A log imported from before may leave older ones open on a node:
        // the newest is the one its file holds.
        std::vector<SentMessage> waiting;
        for (SentMessage& message : MessagesOf(rows)) {
            if (!waiting.empty() && waiting.back().Sent.Node == message.Sent.Node) waiting.pop_back();
            waiting.push_back(std::move(message));
        }
        return waiting;
    });
}

StoreAnswer<std::optional<std::string>> BoardStore::Bytes(const std::string& id) {
    return impl_->Run<std::optional<std::string>>([&](sql::Database& db) -> std::optional<std::string> {
        sql::Statement row =
            db.Prepare("SELECT f.bytes FROM messages m JOIN message_files f ON f.seq = m.file WHERE m.id = ?");
        if (!row.With(id).Step()) return std::nullopt;
        return row.Blob(0);
    });
}

StoreAnswer<std::int64_t> BoardStore::ChangeMark() {
    return impl_->Run<std::int64_t>([](sql::Database& db) -> std::int64_t {
        sql::Statement row = db.Prepare("SELECT value FROM counters WHERE name = 'changes'");
        return row.Step() ? row.Int(0) : 0;
    });
}

StoreAnswer<BoardStore::Changes> BoardStore::ChangedSince(std::int64_t mark) {
    return impl_->Run<Changes>([&](sql::Database& db) {
        sql::Statement rows = db.Prepare(MESSAGE_ROW "WHERE changed > ? ORDER BY changed, seq");
        rows.With(mark);
        Changes changes{{}, mark};
        // The mark from the rows themselves: a change committed after this
        // read is still after it.
        while (rows.Step()) {
            changes.Messages.push_back(MessageOf(rows));
            changes.Mark = std::max(changes.Mark, rows.Int(16));
        }
        return changes;
    });
}

StoreAnswer<std::int64_t> BoardStore::Forget(std::int64_t before) {
    return impl_->Writing<std::int64_t>([&](sql::Database& db) -> std::int64_t {
        sql::Statement forget =
            db.Prepare("DELETE FROM messages WHERE seq IN (SELECT seq FROM messages WHERE unix_time < ? "
                       "AND NOT (result != 1 AND read = 0 AND replaced = 0) LIMIT ?) RETURNING file");
        forget.With(before, StoreForgetMost);
        std::int64_t forgotten = 0;
        std::set<std::int64_t> files;
        for (; forget.Step(); ++forgotten)
            if (!forget.IsNull(0)) files.insert(forget.Int(0));
        // A text no message was given any more goes with the last of them.
        for (std::int64_t file : files)
            db.Prepare("DELETE FROM message_files WHERE seq = ? AND NOT EXISTS (SELECT 1 FROM messages WHERE file = ?)")
                .With(file, file)
                .Run();
        return forgotten;
    });
}

StoreProblem BoardStore::OpenSession(std::string_view value, std::int64_t now, std::int64_t lifetime_seconds,
                                     std::size_t most) {
    return impl_
        ->Writing<bool>([&](sql::Database& db) {
            db.Prepare("DELETE FROM sessions WHERE expires <= ?").With(now).Run();
            db.Prepare("INSERT OR REPLACE INTO sessions (digest, expires) VALUES (?, ?)")
                .BindBlob(1, Digest(value))
                .Bind(2, now + lifetime_seconds)
                .Run();
            db.Prepare("DELETE FROM sessions WHERE seq NOT IN (SELECT seq FROM sessions ORDER BY seq DESC LIMIT ?)")
                .With(static_cast<std::int64_t>(most))
                .Run();
            return true;
        })
        .Problem;
}

StoreAnswer<bool> BoardStore::SessionOpen(std::string_view value, std::int64_t now) {
    return impl_->Run<bool>([&](sql::Database& db) {
        sql::Statement row = db.Prepare("SELECT 1 FROM sessions WHERE digest = ? AND expires > ?");
        return row.BindBlob(1, Digest(value)).Bind(2, now).Step();
    });
}

StoreProblem BoardStore::CloseSession(std::string_view value) {
    return impl_
        ->Writing<bool>([&](sql::Database& db) {
            db.Prepare("DELETE FROM sessions WHERE digest = ?").BindBlob(1, Digest(value)).Run();
            return true;
        })
        .Problem;
}

StoreAnswer<StoreFacts> BoardStore::Facts() {
    return impl_->Run<StoreFacts>([&](sql::Database& db) {
        StoreFacts facts;
        facts.Version = std::stoi(db.Pragma("user_version"));
        for (const std::string& file : {impl_->Options.Path, impl_->Options.Path + "-wal"}) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0) facts.Bytes += static_cast<std::uint64_t>(info.st_size);
        }
        sql::Statement count = db.Prepare("SELECT count(*) FROM messages");
        facts.Messages = count.Step() ? count.Int(0) : 0;
        return facts;
    });
}

}  // namespace quill
