/*
 * Keeps two kinds of credential: a lasting token in a file, and random session values held in
 * memory and, when a store is given, in the board's store too. LoadOrCreateToken reads the token
 * file or creates a missing one, and reports a failure as text in its result. Sessions writes
 * through one store connection and checks through the other, while mutex_ guards the list of
 * sessions opened here. Each store call is made before that lock is taken, so a slow store does
 * not hold the list.
 */
#include "web/auth.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "runtime/paths.h"
#include "runtime/random.h"
#include "runtime/state_place.h"

namespace quill::web {

namespace {

constexpr std::size_t TokenBytes = 32;
// A token file is a line; anything longer is not one.
constexpr std::size_t MostTokenFileBytes = 4096;

std::string Because(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The directories of path that are missing, made private to the user.
std::string MakeParents(const std::string& path) {
    const std::string directory = SplitPath(path).Directory;
    if (int error = MakePrivateDirectories(directory); error != 0) return Because("cannot create " + directory, error);
    return {};
}

// Blanks, control characters and bytes past ASCII all fail, so a line end inside the text, and
// with it a second line, is refused. Empty text passes; the caller's length check catches it.
bool Printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch > ' ' && ch < 0x7f; });
}

TokenFile Create(const std::string& path) {
    if (std::string problem = MakeParents(path); !problem.empty()) return {{}, problem, false};
    // O_EXCL fails when the name exists by now, so of two processes starting at once neither
    // overwrites the other's token.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {{}, Because("cannot create " + path, errno), false};
    std::string token = RandomHex(TokenBytes);
    std::string line = token + "\n";
    // In a shared state place the group may read it: the sysop signs in with it.
    bool written = FitStateFileMode(fd, SplitPath(path).Directory, true) &&
                   ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    // Kept at once, as close and unlink may change errno before the message is made.
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // A file left half written would be read, and refused, at the next start; without it a new one
    // is made.
    if (!written) {
        ::unlink(path.c_str());
        return {{}, Because("cannot write " + path, error), false};
    }
    return {token, {}, true};
}

// The mask 027 lets 0600 and 0640 pass, and stops 0644 by its 004 bit and 0660 by its 020 bit.
TokenFile Read(int fd, const std::string& path) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return {{}, Because("cannot read " + path, errno), false};
    if (!S_ISREG(file.st_mode)) return {{}, path + ": not a regular file", false};
    // The group may read it (a shared state place), never change it; others
    // may do neither.
    if ((file.st_mode & 027) != 0)
        return {{}, path + ": others may read or change it; make it private with chmod 600 " + path +
                        " (640 lets its group read it)",
                false};
    // One byte past the limit is asked for, so that an overlong line comes back longer than 4096
    // and is refused, not cut short and taken as the token.
    std::string bytes(MostTokenFileBytes + 1, '\0');
    ssize_t got = ::read(fd, bytes.data(), bytes.size());
    if (got < 0) return {{}, Because("cannot read " + path, errno), false};
    bytes.resize(static_cast<std::size_t>(got));
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    if (bytes.size() > MostTokenFileBytes || !Printable(bytes) || bytes.size() < MinTokenLength)
        return {{}, path + ": the token must be one line of at least " + std::to_string(MinTokenLength) +
                        " printable characters without blanks",
                false};
    return {bytes, {}, false};
}

}  // namespace

TokenFile LoadOrCreateToken(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a writer from holding the open; Read then refuses it as no
    // regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Only a missing file is created; one that exists but cannot be opened is reported, never
    // replaced.
    if (fd < 0 && errno == ENOENT) return Create(path);
    // A link could lead the secret anywhere; O_NOFOLLOW says only ELOOP.
    struct stat link {};
    if (fd < 0 && errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return {{}, path + ": the token file may not be a symbolic link", false};
    if (fd < 0) return {{}, Because("cannot read " + path, errno), false};
    TokenFile token = Read(fd, path);
    ::close(fd);
    return token;
}

bool SameSecret(std::string_view presented, std::string_view secret) {
    // An empty secret matches nothing, and the modulo below needs a size above zero.
    if (secret.empty()) return false;
    // Every byte of presented is looked at, against the secret's byte at
    // the same place (repeated), whatever came before.
    volatile unsigned char difference = presented.size() == secret.size() ? 0 : 1;
    // difference starts at 1 for unequal lengths and is only ever OR-ed, so no later byte clears
    // it; being volatile, it keeps the compiler from ending the loop early.
    for (std::size_t i = 0; i < presented.size(); ++i)
        difference = difference | static_cast<unsigned char>(presented[i] ^ secret[i % secret.size()]);
    return difference == 0;
}

namespace {

// Wall time, because servers sharing the store must agree on it; the list in memory uses the
// steady clock, which a change of the system's time does not move.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Sessions::Sessions(const StoreOptions& store) {
    if (store.Path.empty()) return;
    reader_ = std::make_unique<BoardStore>(store);
    writer_ = std::make_unique<BoardStore>(store);
}

std::string Sessions::Open() {
    std::string value = RandomHex(32);
    // A store that fails does not fail the sign-in: the session is kept here with Stored false,
    // which Valid relies on.
    const bool stored =
        writer_ && writer_->OpenSession(value, UnixNow(), std::chrono::seconds(Lifetime).count(), Most) == StoreProblem::None;
    std::lock_guard lock(mutex_);
    Clock::time_point now = now_();
    std::erase_if(open_, [now](const Session& session) { return session.Expires <= now; });
    // Expired sessions went first, so they cost no live one its place. New ones join at the end,
    // so the front is the oldest: with 16 open, the next pushes out the first.
    if (open_.size() >= Most) open_.erase(open_.begin());
    open_.push_back({value, now + Lifetime, stored});
    return value;
}

bool Sessions::Valid(std::string_view value) const {
    // Another server's, or closed by another: the store says.
    const std::optional<bool> shared = [&]() -> std::optional<bool> {
        // No value means the store gave no answer, which is not the same as its answer false.
        if (!reader_) return std::nullopt;
        const StoreAnswer<bool> open = reader_->SessionOpen(value, UnixNow());
        return open.Ok() ? std::optional<bool>(open.Answer) : std::nullopt;
    }();
    std::lock_guard lock(mutex_);
    Clock::time_point now = now_();
    bool found = false, stored = false;
    for (const Session& session : open_) {
        // The comparison stands before the expiry test, as && would otherwise skip it for an
        // expired session and shorten the time.
        const bool same = SameSecret(value, session.Value) && session.Expires > now;
        found = same || found;
        stored = (same && session.Stored) || stored;
    }
    // A yes from the store is enough. After a no, a session found here counts only if it was never
    // stored; a stored one was closed or ran out there. Without an answer the list alone decides.
    if (shared && *shared) return true;
    // One the store never had is this server's alone.
    return found && !(shared && stored);
}

void Sessions::Close(std::string_view value) {
    if (writer_) writer_->CloseSession(value);
    std::lock_guard lock(mutex_);
    std::erase_if(open_, [value](const Session& session) { return SameSecret(value, session.Value); });
}

}  // namespace quill::web
