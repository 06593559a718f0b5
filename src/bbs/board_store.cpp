#include "bbs/board_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "bbs/store_lines.h"
#include "bbs/store_rows.h"
#include "runtime/faults.h"
#include "runtime/paths.h"
#include "runtime/random.h"
#include "runtime/settings.h"
#include "runtime/sqlite.h"
#include "runtime/state_place.h"

namespace quill {

namespace {

using namespace store;
using SteadyClock = std::chrono::steady_clock;

const int SchemaVersion = static_cast<int>(Migrations().size());
constexpr int SetAsideTries = 100;

// What SQLite's result codes, and the system's errors behind them, mean
// for the board.
constexpr std::pair<int, StoreProblem> CodeProblems[] = {
    {SQLITE_BUSY, StoreProblem::Locked},     {SQLITE_LOCKED, StoreProblem::Locked},
    // A reader that found the write-ahead log's index busy through all its
    // tries: many programs writing at once, not a damaged database.
    {SQLITE_PROTOCOL, StoreProblem::Locked},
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

struct BoardStore::Impl {
    StoreOptions Options;
    std::mutex Mutex;
    std::unique_ptr<sql::Database> Db;
    SteadyClock::time_point Deadline;
    std::optional<StoreImport> Imported;
    bool ReadOnly = false;  // opened only to read: opened anew by each call, in case it can be written now
    bool Leftovers = false;  // files set aside that a taker before left (found at the open), or this one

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
                } catch (...) {
                }
                Deadline = deadline;
            }
            answer.Answer = work(*Db);
        } catch (const Failure& failure) {
            answer.Problem = failure.Problem;
        } catch (const sql::Error& error) {
            answer.Problem = ProblemOf(error);
        } catch (const std::exception&) {
            answer.Problem = StoreProblem::Failed;
        }
        if (ReadOnly) Db.reset();
        return answer;
    }

    // The database file made where there is none, with the state place's
    // mode: private to the user, or open to the group of a shared (setgid)
    // place, whose group it takes. SQLite gives its journal files the
    // same mode.
    void MakeFile() const {
        const std::string directory = SplitPath(Options.Path).Directory;
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 &&
            (errno != ENOENT || MakeStateDirectory(directory) != 0 || ::stat(directory.c_str(), &info) != 0))
            throw Failure{StoreProblem::CannotOpen};
        if (!S_ISDIR(info.st_mode)) throw Failure{StoreProblem::CannotOpen};
        const int fd =
            ::open(Options.Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, StateFileMode(directory));
        if (fd >= 0) {
            FitStateFileMode(fd, directory);  // whatever the umask took away
            ::close(fd);
            return;
        }
        if (errno == EEXIST) return;
        throw Failure{errno == EACCES || errno == EROFS || errno == EPERM ? StoreProblem::ReadOnly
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
    std::unique_ptr<sql::Database> OpenToRead(int& version) {
        try {
            return OpenAs(Options.Path, SQLITE_OPEN_READONLY, version);
        } catch (const sql::Error& error) {
            // Not a database at all: no other way will read it.
            if (ProblemOf(error) == StoreProblem::Damaged) throw;
        }
        return OpenAs(UnchangingUri(Options.Path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, version);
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
        int version = 0;
        std::unique_ptr<sql::Database> db;
        ReadOnly = Options.OnlyRead;
        if (Options.OnlyRead) {
            struct stat info {};
            if (::stat(Options.Path.c_str(), &info) != 0) throw Failure{StoreProblem::CannotOpen};
            db = OpenToRead(version);
        } else {
            MakeFile();
            try {
                // Read before anything is written: a newer database is left as it is.
                db = OpenAs(Options.Path, SQLITE_OPEN_READWRITE, version);
            } catch (const sql::Error& error) {
                const StoreProblem problem = ProblemOf(error);
                if (problem != StoreProblem::CannotOpen && problem != StoreProblem::ReadOnly) throw;
                try {
                    db = OpenToRead(version);
                } catch (const sql::Error&) {
                    throw error;
                }
                ReadOnly = true;
            }
        }
        if (version > SchemaVersion) throw Failure{StoreProblem::TooNew};
        // An older one is read once it is brought up to this version.
        if (ReadOnly && version < SchemaVersion && !Options.OnlyRead) throw Failure{StoreProblem::ReadOnly};
        // In WAL a power cut may take back the last commits, never the
        // database's consistency: a send does not wait on the disk. The
        // write-ahead log is cut back after a big batch, not left at its size.
        db->Execute("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 4194304");
        if (Options.MaxPages > 0) db->Pragma("max_page_count = " + std::to_string(Options.MaxPages));
        if (version < SchemaVersion && !Options.OnlyRead) Migrate(*db);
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
        if (from > SchemaVersion) throw Failure{StoreProblem::TooNew};
        if (from == SchemaVersion) return;
        if (from == 0) {
            // A database that is not new and has no version is another program's.
            sql::Statement tables = db.Prepare("SELECT count(*) FROM sqlite_schema");
            if (tables.Step() && tables.Int(0) > 0) throw Failure{StoreProblem::Damaged};
        }
        for (int step = from; step < SchemaVersion; ++step) db.Execute(Migrations()[static_cast<std::size_t>(step)]);
        std::vector<std::pair<std::string, std::string>> renames;
        std::optional<StoreImport> imported;
        if (from == 0 && !Options.ImportLog.empty()) imported = Import(db, renames);
        if (imported && imported->KeptAs.empty()) imported.reset();  // there was none
        db.Pragma("user_version = " + std::to_string(SchemaVersion));
        transaction.Commit();
        // Only once it is all in: a log renamed before would be lost to a
        // failed commit.
        for (const auto& [log, kept] : renames) ::rename(log.c_str(), kept.c_str());
        Imported = std::move(imported);
    }

    StoreImport Import(sql::Database& db, std::vector<std::pair<std::string, std::string>>& renames) const {
        StoreImport found;
        found.Log = Options.ImportLog;
        found.Into = Options.Path;
        for (const std::string& log : {Options.ImportLog + ".1", Options.ImportLog}) {
            const StoreImport before = found;
            if (!ImportLog(db, log, found)) continue;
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
        const std::string directory = SplitPath(path).Directory;
        // Each try lost is a taker's rename in between: many programs
        // writing at once may take a few.
        for (int tries = 0; tries < SetAsideTries; ++tries) {
            const int fd =
                ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, StateFileMode(directory));
            if (fd < 0) return false;
            struct stat open_file {}, named {};
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &open_file) != 0) {
                ::close(fd);
                return false;
            }
            if (::stat(path.c_str(), &named) == 0 && named.st_ino == open_file.st_ino && named.st_dev == open_file.st_dev) {
                if (open_file.st_size == 0) FitStateFileMode(fd, directory);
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
        Leftovers = true;  // until the transaction taking them in is committed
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

    // A write under the lock, what others set aside taken in first.
    template <typename Work>
    auto Write(sql::Database& db, Work&& work) {
        sql::Transaction transaction(db);
        const std::vector<std::string> taken = TakeIn(db);
        auto result = work();
        transaction.Commit();
        Ring();
        for (const std::string& file : taken) ::unlink(file.c_str());
        Leftovers = false;
        return result;
    }

    // Followers hear of a commit once it can be read: a byte written to a
    // file of its own, which they watch.
    std::string BellPath() const { return Options.Path + "-changed"; }
    void Ring() const {
        const std::string directory = SplitPath(Options.Path).Directory;
        const int fd = ::open(BellPath().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                              StateFileMode(directory));
        if (fd < 0) return;  // a follower hears of it at its next look
        FitStateFileMode(fd, directory);
        [[maybe_unused]] const ssize_t rung = ::pwrite(fd, "\n", 1, 0);
        ::close(fd);
    }

    // A call that writes: Run, in a write transaction.
    template <typename Value, typename Work>
    StoreAnswer<Value> Writing(Work&& work) {
        return Run<Value>([&](sql::Database& db) { return Write(db, [&] { return work(db); }); }, Access::Write);
    }
};

int BoardStoreVersion() { return SchemaVersion; }

StoreOptions BoardStoreOptions() {
    StoreOptions options;
    const std::string state = StateDirectory();
    if (state.empty()) return options;
    options.Path = JoinPath(state, BoardStoreName);
    options.ImportLog = Setting("QUILLO_LOG");
    options.KeepDays = SettingNumber("QUILLO_KEEP_DAYS");
    // Its size now is the most it may have (SQLite keeps it from going lower).
    if (Injected(Fault::StoreFull)) options.MaxPages = 1;
    return options;
}

std::optional<StoreOptions> HistoryStoreOptions() {
    StoreOptions options = BoardStoreOptions();
    if (options.Path.empty() || options.ImportLog.empty()) return std::nullopt;
    return options;
}

std::string ImportNotice(const StoreImport& imported) {
    std::string notice = SplitPath(imported.Log).Name + " taken into " + SplitPath(imported.Into).Name + ": " +
                         std::to_string(imported.Messages) + (imported.Messages == 1 ? " message" : " messages");
    if (imported.Damaged > 0)
        notice += ", " + std::to_string(imported.Damaged) + (imported.Damaged == 1 ? " damaged line" : " damaged lines") +
                  " skipped";
    return notice;
}

BoardStore::BoardStore(StoreOptions options) : impl_(std::make_unique<Impl>()) { impl_->Options = std::move(options); }

BoardStore::~BoardStore() = default;

StoreProblem BoardStore::Open() {
    return impl_->Run<bool>([](sql::Database&) { return true; }).Problem;
}

const std::string& BoardStore::Path() const { return impl_->Options.Path; }

std::vector<std::string> BoardStore::FilesToWatch() const { return {impl_->BellPath(), impl_->PendingPath()}; }

bool BoardStore::SetAsideWaiting() const {
    return ::access(impl_->PendingPath().c_str(), F_OK) == 0 || !impl_->Taking().empty();
}

const std::optional<StoreImport>& BoardStore::Imported() const { return impl_->Imported; }

StoreProblem BoardStore::Record(std::vector<NewMessage>& batch) {
    for (NewMessage& message : batch) Complete(message);
    const StoreProblem problem = impl_
                                     ->Writing<bool>([&](sql::Database& db) {
                                         const std::int64_t change = NextChange(db);
                                         LastFile last;
                                         for (const NewMessage& message : batch) RecordOne(db, message, change, last);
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
        sql::Statement rows = SelectMessages(db, Messages::Newest);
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
            sql::Statement rows = SelectMessages(db, Messages::FromNewest);
            rows.With(static_cast<std::int64_t>(std::min<std::size_t>(count - 1, INT64_MAX)));
            while (rows.Step()) each(MessageOf(rows));
            return true;
        })
        .Problem;
}

StoreAnswer<std::optional<SentMessage>> BoardStore::Find(const std::string& id) {
    return impl_->Run<std::optional<SentMessage>>([&](sql::Database& db) -> std::optional<SentMessage> {
        sql::Statement row = SelectMessages(db, Messages::ById);
        if (!row.With(id).Step()) return std::nullopt;
        return MessageOf(row);
    });
}

StoreAnswer<std::vector<SentMessage>> BoardStore::Waiting() {
    return impl_->Run<std::vector<SentMessage>>([&](sql::Database& db) {
        sql::Statement rows = SelectMessages(db, Messages::Open);
        // A log imported from before may leave older ones open on a node:
        // the newest is the one its file holds.
        std::vector<SentMessage> waiting;
        while (rows.Step()) {
            SentMessage message = MessageOf(rows);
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
        sql::Statement rows = SelectMessages(db, Messages::ChangedSince);
        rows.With(mark);
        Changes changes{{}, mark};
        // The mark from the rows themselves: a change committed after this
        // read is still after it.
        while (rows.Step()) {
            changes.Messages.push_back(MessageOf(rows));
            changes.Mark = std::max(changes.Mark, rows.Int(ChangedColumn));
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

// A used or expired code is told apart from a guess for this long.
constexpr std::int64_t KeptPastUseSeconds = 24 * 60 * 60;

StoreProblem BoardStore::OpenSignInCode(std::string_view code, std::string_view host, std::int64_t now,
                                        std::int64_t lifetime_seconds, std::size_t most) {
    return impl_
        ->Writing<bool>([&](sql::Database& db) {
            db.Prepare("DELETE FROM sign_in_codes WHERE expires <= ?").With(now - KeptPastUseSeconds).Run();
            db.Prepare("INSERT OR REPLACE INTO sign_in_codes (digest, host, expires) VALUES (?, ?, ?)")
                .BindBlob(1, Digest(code))
                .Bind(2, host)
                .Bind(3, now + lifetime_seconds)
                .Run();
            db.Prepare("DELETE FROM sign_in_codes WHERE seq NOT IN (SELECT seq FROM sign_in_codes ORDER BY seq DESC LIMIT ?)")
                .With(static_cast<std::int64_t>(most))
                .Run();
            return true;
        })
        .Problem;
}

StoreAnswer<SignInCode> BoardStore::TakeSignInCode(std::string_view code, std::string_view host, std::int64_t now) {
    const std::string digest = Digest(code);
    // Looked at without the write lock, which only a good code takes: a
    // flood of guesses never holds up a send.
    const StoreAnswer<SignInCode> seen = impl_->Run<SignInCode>([&](sql::Database& db) {
        sql::Statement row = db.Prepare("SELECT host, expires, used FROM sign_in_codes WHERE digest = ?");
        if (!row.BindBlob(1, digest).Step()) return SignInCode::Unknown;
        if (row.Int(2) != 0) return SignInCode::Used;
        if (row.Int(1) <= now) return SignInCode::Expired;
        // Not used up by a link opened elsewhere: the one it names may still come.
        return row.Text(0) == host ? SignInCode::Good : SignInCode::OtherHost;
    });
    if (!seen.Ok() || seen.Answer != SignInCode::Good) return seen;
    // Of programs taking it at once, the first.
    return impl_->Writing<SignInCode>([&](sql::Database& db) {
        db.Prepare("UPDATE sign_in_codes SET used = 1 WHERE digest = ? AND used = 0").BindBlob(1, digest).Run();
        return db.Changes() > 0 ? SignInCode::Good : SignInCode::Used;
    });
}

StoreAnswer<StoreFacts> BoardStore::Facts() {
    return impl_->Run<StoreFacts>([&](sql::Database& db) {
        StoreFacts facts;
        facts.Version = std::stoi(db.Pragma("user_version"));
        for (const std::string& file : {impl_->Options.Path, impl_->Options.Path + "-wal"}) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0) facts.Bytes += static_cast<std::uint64_t>(info.st_size);
        }
        std::vector<std::string> set_aside = impl_->Taking();
        set_aside.push_back(impl_->PendingPath());
        for (const std::string& file : set_aside) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0)
                facts.SetAsideSince = std::min<std::int64_t>(facts.SetAsideSince.value_or(info.st_mtime), info.st_mtime);
        }
        if (facts.Version != SchemaVersion) return facts;  // told as it is, not read
        sql::Statement count = db.Prepare("SELECT count(*) FROM messages");
        facts.Messages = count.Step() ? count.Int(0) : 0;
        return facts;
    });
}

}  // namespace quill
