// Who may do what: the sysop's token, kept in a file of its own, and the
// sessions a signed-in browser holds instead of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/board_store.h"

namespace quill::web {

// The token as read from its file, or why it cannot be had.
struct TokenFile {
    std::string Token;
    std::string Problem;  // empty when Token is good
    bool Created = false;
};

// Reads the token from path; a missing file is created with a new token
// (32 random bytes as hex), mode 0600, or 0640 in a shared state place
// (runtime/state_place.h), its missing directories 0700. A file that
// anyone but its owner and its group may read, that its group may change,
// or that holds fewer than MinTokenLength printable characters, is
// refused: the token is all that guards the board.
inline constexpr std::size_t MinTokenLength = 32;
TokenFile LoadOrCreateToken(const std::string& path);

// Whether presented is secret, in a time that depends on presented's
// length only: an answer that came sooner for a longer matching start
// would give the secret away a character at a time.
bool SameSecret(std::string_view presented, std::string_view secret);

// The signed-in browsers: a cookie holds a random session value, never
// the token, so that a cookie that leaks (a proxy's log, a shared
// machine) expires with its session and tells nothing of the token.
//
// With the board's store the sessions are every server's on the board:
// one signed in to one is signed in to all, one signed out of one is out
// of all. The store keeps a digest of each value, never the value. While
// the store cannot be had (damaged, full, locked past its wait) a server
// goes on with the sessions it opened itself.
class Sessions {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::hours Lifetime{12};
    // More sign-ins than this push the oldest session out.
    static constexpr std::size_t Most = 16;

    Sessions() = default;
    // Shared through the board's store at store.Path (empty: not shared).
    explicit Sessions(const StoreOptions& store);

    // A new session's value.
    std::string Open();
    // Whether value is a session open and not yet expired. Every session
    // is compared, each in constant time, so that the answer's time tells
    // nothing of how close a guess came.
    bool Valid(std::string_view value) const;
    void Close(std::string_view value);

    // For tests: the clock the expiry is measured by.
    void SetClock(Clock::time_point (*now)()) { now_ = now; }

private:
    struct Session {
        std::string Value;
        Clock::time_point Expires;
        bool Stored = false;  // the store has it: closed there, it is closed here
    };
    Clock::time_point (*now_)() = &Clock::now;
    mutable std::mutex mutex_;
    std::vector<Session> open_;
    // Two connections: a check never waits behind a sign-in's write.
    std::unique_ptr<BoardStore> reader_, writer_;
};

}  // namespace quill::web
