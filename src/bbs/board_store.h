// The board's memory: one SQLite database in the state place that every
// program on the board shares. It holds each delivery attempt with the
// bytes its NODE<n>.RA was given, what became of each message (read or
// replaced, recorded once however many programs see it), and the web's
// sign-ins and sign-in links, so that a session opened by one server
// process holds in any other, and a link that --sign-in made signs in on
// the server.
//
// Writers take the lock for a moment (one transaction a batch); readers
// never wait on writers (WAL). No call waits on another program's lock
// for longer than StoreOptions::WaitMs in all: past that a write is set
// aside for the next program to take in, and anything else answers
// Locked, the caller going on without the store. A failure never
// loses what is stored already: a transaction is rolled back whole, and
// a database that is damaged or of a newer version is only read from or
// refused, never altered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/history.h"
#include "bbs/store_types.h"

namespace quill {

// The database's name in the state place.
inline constexpr const char* BoardStoreName = "board.db";
// The version of the schema this program makes and reads.
int BoardStoreVersion();
// The longest a call waits on another program's lock: a send or a
// screen never stalls on the store for longer.
inline constexpr int StoreWaitMs = 250;

inline constexpr std::int64_t StoreForgetMost = 10'000;

struct StoreOptions {
    std::string Path;  // the database file; empty: there is no place for it
    // A history log of JSON lines to import, with its older generation
    // (".1"), when the database is made; each is then renamed with
    // ".imported" added. Empty: none.
    std::string ImportLog;
    int WaitMs = StoreWaitMs;
    // A size in pages past which the database counts as full (0: none),
    // for a full disk on cue.
    std::int64_t MaxPages = 0;
    // Only looked at: never made, brought up to this version or written,
    // what others set aside left for a writer (--check).
    bool OnlyRead = false;
    // The days a message is kept once it no longer waits (0: for ever),
    // forgotten by the programs that follow the board.
    int KeepDays = 0;
};

// The board's store as every program on the board opens it: board.db in
// the state place (QUILLO_STATE), the history log of an earlier version
// (QUILLO_LOG, by default sent.jsonl there) taken in when it is made, the
// days kept (QUILLO_KEEP_DAYS).
// Its Path is empty where there is no state place.
StoreOptions BoardStoreOptions();
// The same where the board keeps the messages sent; none where it keeps
// none: no state place, or QUILLO_LOG set and empty.
std::optional<StoreOptions> HistoryStoreOptions();

// What an import found, in a line for the sysop: "sent.jsonl taken into
// board.db: 9 messages, 2 damaged lines skipped".
std::string ImportNotice(const StoreImport& imported);

template <typename Value>
struct StoreAnswer {
    Value Answer{};
    StoreProblem Problem = StoreProblem::None;
    bool Ok() const { return Problem == StoreProblem::None; }
};

struct StoreFacts {
    int Version = 0;
    std::uint64_t Bytes = 0;  // the database with its write-ahead log
    std::int64_t Messages = 0;
    // When the oldest write set aside, and not yet taken in, was set aside
    // (seconds); none when none waits.
    std::optional<std::int64_t> SetAsideSince;
};

class BoardStore {
public:
    explicit BoardStore(StoreOptions options);
    ~BoardStore();
    BoardStore(const BoardStore&) = delete;
    BoardStore& operator=(const BoardStore&) = delete;

    // Opens the database: made (private, or group-writable in a setgid
    // directory), brought to this version's schema, and a history log
    // imported when it is new. Every other call opens it first where it
    // is not open, so that a store that was locked or missing at the start
    // is had as soon as it can be.
    StoreProblem Open();
    const std::string& Path() const;
    // The files a follower watches to hear of every change: one written
    // after each commit (the write-ahead log is written before its commit
    // can be read), and the writes set aside.
    std::vector<std::string> FilesToWatch() const;
    // Whether writes set aside wait to be taken in.
    bool SetAsideWaiting() const;
    // What the import at this open found, when this program made the
    // database and there was a log to take in.
    const std::optional<StoreImport>& Imported() const;

    // The batch in one transaction. Each delivered message settles the
    // one that waited on its node before: replaced, when its file was
    // still there; else read, at a time nobody knows (its file was gone).
    // Fills in the ids and times it makes, and bounds the texts as kept.
    //
    // A write (a batch, a mark) that finds the store locked past the wait
    // is set aside beside it and taken in by the next call of any program
    // that gets the lock: None, nothing lost, no wait.
    StoreProblem Record(std::vector<NewMessage>& batch);

    // A message read or replaced: the first program to tell it records
    // it, the others learn it was told already.
    enum class Marked : std::uint8_t { First, Already, Unknown, SetAside };
    StoreAnswer<Marked> Mark(const EventEntry& event);

    // The newest count messages, oldest first.
    StoreAnswer<std::vector<SentMessage>> Newest(std::size_t count);
    // The same handed to each in turn, one message in memory at a time:
    // for a reader that prints them. each must not call the store.
    StoreProblem EachNewest(std::size_t count, const std::function<void(const SentMessage&)>& each);
    StoreAnswer<std::optional<SentMessage>> Find(const std::string& id);
    // The message still waiting on each node, by node.
    StoreAnswer<std::vector<SentMessage>> Waiting();
    // The bytes a message's file was given; none for one imported or not sent.
    StoreAnswer<std::optional<std::string>> Bytes(const std::string& id);

    // What changed since a mark: the messages recorded, read or replaced
    // since then, as they are now, and the mark to ask from next.
    struct Changes {
        std::vector<SentMessage> Messages;
        std::int64_t Mark = 0;
    };
    StoreAnswer<std::int64_t> ChangeMark();
    StoreAnswer<Changes> ChangedSince(std::int64_t mark);

    // Forgets messages sent before the time (seconds) that no longer wait,
    // StoreForgetMost at most, so that the lock is held for a moment
    // only; how many. Called again while it forgets that many.
    StoreAnswer<std::int64_t> Forget(std::int64_t before);

    // The web's sign-ins. The store keeps a digest of each session's
    // value, never the value: a copy of the database signs nobody in.
    // Opening drops the expired ones and the oldest past most.
    StoreProblem OpenSession(std::string_view value, std::int64_t now, std::int64_t lifetime_seconds, std::size_t most);
    StoreAnswer<bool> SessionOpen(std::string_view value, std::int64_t now);
    StoreProblem CloseSession(std::string_view value);

    // The web's sign-in links, each with a code that signs in once, on the
    // host its link names, until it expires; kept as digests like the
    // sessions. Opening drops those a day past their time and the oldest
    // past most, which a new one pushes out.
    StoreProblem OpenSignInCode(std::string_view code, std::string_view host, std::int64_t now,
                                std::int64_t lifetime_seconds, std::size_t most);
    // The code as a link opened under host has it: Good marks it used,
    // for one of however many programs take it at once. Only a good code
    // takes the write lock.
    StoreAnswer<SignInCode> TakeSignInCode(std::string_view code, std::string_view host, std::int64_t now);

    StoreAnswer<StoreFacts> Facts();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill
