// The board store's rows, shared by every way into it (a program's
// record, the import of a history log, the taking in of what was set
// aside): the schema's steps, the messages as rows and back, and the
// writes that settle what became of a message. Each runs inside the
// caller's transaction and throws on failure (sql::Error, store::Failure).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bbs/store_types.h"
#include "runtime/sqlite.h"

namespace quill::store {

using SystemClock = std::chrono::system_clock;

// A failure the store finds itself.
struct Failure {
    StoreProblem Problem;
};

// The steps that take the schema from each version to the next, in order;
// the database's user_version says how many it has had.
std::span<const char* const> Migrations();

// How an attempt's result is kept, and back.
std::int64_t CodeOf(SendResult result);
SendResult ResultOf(std::int64_t code);

// The first chars characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t chars);
// Every text of the entry cut to its bound.
void Bound(SentEntry& entry);

std::int64_t Nanoseconds(SystemClock::time_point time);
std::int64_t Seconds(SystemClock::time_point time);
// A log's time in seconds as the nanoseconds its file was written at.
std::int64_t NanosecondsOf(std::int64_t seconds);

// SHA-256, as bytes.
std::string Digest(std::string_view value);

// The questions asked of the messages; each row reads back with MessageOf,
// its change in column ChangedColumn.
enum class Messages : std::uint8_t {
    Newest,        // ? of them, newest first
    FromNewest,    // from the ?-th newest (counting from 0) on, oldest first
    ById,          // the one of id ?
    Open,          // every delivered one neither read nor replaced, by node
    ChangedSince,  // changed after the mark ?, in the order of their changes
};
sql::Statement SelectMessages(sql::Database& db, Messages which);
SentMessage MessageOf(const sql::Statement& row);
inline constexpr int ChangedColumn = 16;

// The change a transaction's writes are marked with, and the count of
// changes moved on to it once one was made.
std::int64_t NextChange(sql::Database& db);
void Counted(sql::Database& db, std::int64_t change);

// The messages open on the node whose files were written up to upto_ns
// are settled by the write that came after them: replaced when it found
// one there (by a result of ReplacedUnseen), else read, nobody knows when.
void Settle(sql::Database& db, int node, std::int64_t upto_ns, SendResult by, const std::string& time, std::int64_t unix,
            std::int64_t change);

// The entry, bounded already, as a row; its seq, or none for an id the
// store has already.
std::optional<std::int64_t> Insert(sql::Database& db, const SentEntry& sent, std::int64_t delivered_ns, std::int64_t change,
                                   std::optional<std::int64_t> file = std::nullopt);

// A message read or replaced, recorded by the first to tell it; false
// when it was told already or the message is not there.
bool MarkEvent(sql::Database& db, const EventEntry& event, std::int64_t change);

// A delivery attempt: its id, time and moment made where it has none and
// its texts bounded, before any write, so that one set aside holds them.
void Complete(NewMessage& message);
// A batch to many nodes gives each the same bytes: looked up once.
struct LastFile {
    const std::string* Bytes = nullptr;
    std::int64_t Seq = 0;
};
// A completed attempt recorded, the message waiting on its node before it
// settled, and the attempt itself settled by a later write to the node
// recorded already.
void RecordOne(sql::Database& db, const NewMessage& message, std::int64_t change, LastFile& last);

}  // namespace quill::store
