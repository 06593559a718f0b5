#include "bbs/store_rows.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace quill::store {

namespace {

// How the result of an attempt is kept: 0 sent, 1 not sent, 2 replaced
// unseen; the schema's "result != 1" is "delivered".
constexpr std::pair<SendResult, std::int64_t> ResultCodes[] = {
    {SendResult::Sent, 0}, {SendResult::NotSent, 1}, {SendResult::ReplacedUnseen, 2}};

// Each takes the schema one version further; the database's user_version
// says how many it has had. A step, once released, never changes.
constexpr const char* Steps[] = {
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
    // The web's sign-in links: the digest of each one's code, never the
    // code; the host name the link was made for; until when it signs in;
    // whether it has. A used or expired one is kept a while, so that it is
    // told apart from a guess.
    R"(
CREATE TABLE sign_in_codes (
    seq INTEGER PRIMARY KEY,
    digest BLOB NOT NULL UNIQUE,
    host TEXT NOT NULL,
    expires INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0 CHECK (used IN (0, 1))
) STRICT;
)",
    // The messages by the time they were sent, so that those past the
    // days kept are found without a look at every one.
    "CREATE INDEX IF NOT EXISTS messages_time ON messages (unix_time);",
};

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

#define MESSAGE_ROW                                                                                           \
    "SELECT id, time, unix_time, node, caller, lines, result, reason, via, path, read, read_time, read_unix, " \
    "replaced, replaced_time, replaced_unix, changed FROM messages "

// The questions asked of the messages, each a statement prepared once.
constexpr std::pair<Messages, const char*> MessageQueries[] = {
    {Messages::Newest, MESSAGE_ROW "ORDER BY seq DESC LIMIT ?"},
    // From the count-th newest on, in their order: no sort, no list.
    {Messages::FromNewest,
     MESSAGE_ROW "WHERE seq >= coalesce((SELECT seq FROM messages ORDER BY seq DESC LIMIT 1 OFFSET ?), 0) ORDER BY seq"},
    {Messages::ById, MESSAGE_ROW "WHERE id = ?"},
    {Messages::Open, MESSAGE_ROW "WHERE result != 1 AND read = 0 AND replaced = 0 ORDER BY node, delivered_ns, seq"},
    {Messages::ChangedSince, MESSAGE_ROW "WHERE changed > ? ORDER BY changed, seq"},
};

}  // namespace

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

std::span<const char* const> Migrations() { return Steps; }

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

sql::Statement SelectMessages(sql::Database& db, Messages which) {
    for (const auto& [of, sql] : MessageQueries)
        if (of == which) return db.Prepare(sql);
    throw Failure{StoreProblem::Failed};
}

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

// The change a transaction's writes are marked with, and the count of
// changes moved on to it once one was made.
std::int64_t NextChange(sql::Database& db) {
    sql::Statement next = db.Prepare("SELECT value + 1 FROM counters WHERE name = 'changes'");
    if (!next.Step()) throw Failure{StoreProblem::Damaged};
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
                                   std::optional<std::int64_t> file) {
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
    if (!insert.BindBlob(1, digest).BindBlob(2, bytes).Step()) throw Failure{StoreProblem::Failed};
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

// Its id, time and moment made and its texts bounded before any
// write, so that a batch set aside holds them too.
void Complete(NewMessage& message) {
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

void RecordOne(sql::Database& db, const NewMessage& message, std::int64_t change, LastFile& last) {
    const SentEntry& sent = message.Sent;
    const bool delivered = sent.Result != SendResult::NotSent;
    if (delivered) Settle(db, sent.Node, message.DeliveredNs, sent.Result, sent.Time, sent.UnixTime, change);
    std::optional<std::int64_t> file;
    if (!message.Bytes.empty() && message.Bytes.size() <= StoredBytesMost()) {
        if (!last.Bytes || *last.Bytes != message.Bytes) last = {&message.Bytes, FileOf(db, message.Bytes)};
        file = last.Seq;
    }
    if (!Insert(db, sent, message.DeliveredNs, change, file))
        throw Failure{StoreProblem::Failed};  // an id it has already
    if (!delivered) return;
    // Another program's write that came after this one, recorded first,
    // settles this message.
    sql::Statement later = db.Prepare(
        "SELECT result, time, unix_time FROM messages WHERE node = ? AND result != 1 AND delivered_ns > ? "
        "ORDER BY delivered_ns LIMIT 1");
    later.With(sent.Node, message.DeliveredNs);
    if (later.Step()) Settle(db, sent.Node, message.DeliveredNs, ResultOf(later.Int(0)), later.Text(1), later.Int(2), change);
}

}  // namespace quill::store
