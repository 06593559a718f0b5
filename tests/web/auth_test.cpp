// The token file, the comparison of secrets, the sessions, and the parts
// of a request read by hand.
#include "web/auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/temp_dir.h"
#include "web/request_text.h"

namespace quill::web {

namespace {

// Checks what decides whether a web request is let in. LoadOrCreateToken reads or makes the token
// file and reports through Token, Created and Problem, a refused file leaving Token empty.
// SameSecret compares secrets, and Sessions hands out values that stay valid until they are
// closed, expire or are pushed out, either alone or shared through a store. The remaining tests
// cover the parsing of cookies, headers, form fields, origins, hosts and targets. File tests work
// in a TempDir, and the expiry test moves time through the global fake_now.
mode_t ModeOf(const std::string& path) {
    struct stat file {};
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so cannot be used in a function that returns one.
    EXPECT_EQ(::stat(path.c_str(), &file), 0) << path;
    return file.st_mode & 0777;
}

TEST(TokenFile, AMissingOneIsMadePrivateWithANewTokenAndReadBackTheSame) {
    TempDir dir;
    // Neither folder exists yet, so the call has to make them as well as the file.
    const std::string path = dir.File("state/quillomatic/token");
    TokenFile made = LoadOrCreateToken(path);
    ASSERT_EQ(made.Problem, "");
    EXPECT_TRUE(made.Created);
    // 64 hexadecimal digits carry 256 bits.
    EXPECT_EQ(made.Token.size(), 64u);
    EXPECT_EQ(made.Token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir.File("state/quillomatic")), 0700u);
    // The line end belongs to the file, not to the token, and must be taken off again when it is
    // read back.
    EXPECT_EQ(dir.Read("state/quillomatic/token"), made.Token + "\n");

    TokenFile again = LoadOrCreateToken(path);
    EXPECT_FALSE(again.Created);
    EXPECT_EQ(again.Token, made.Token);
    // A second path gets a different token, so the value is neither fixed nor kept from the first
    // call.
    EXPECT_NE(LoadOrCreateToken(dir.File("other")).Token, made.Token);
}

TEST(TokenFile, InASharedStatePlaceItIsMadeForTheGroupToRead) {
    TempDir dir;
    // The folder has the set-group bit and full group access but nothing for others; this is what
    // makes the new file 0640 instead of 0600.
    ASSERT_EQ(::chmod(dir.Path.c_str(), 02770), 0);
    // The umask belongs to the whole process, so it is fixed for a repeatable result and put back
    // before the next assertion, which could leave the test early.
    const mode_t umask = ::umask(022);
    TokenFile made = LoadOrCreateToken(dir.File("token"));
    ::umask(umask);
    ASSERT_EQ(made.Problem, "");
    EXPECT_EQ(ModeOf(dir.File("token")), 0640u);
    EXPECT_EQ(LoadOrCreateToken(dir.File("token")).Token, made.Token);
}

TEST(TokenFile, OneOthersMayReadOrTheGroupChangeOrThatIsNoTokenIsRefused) {
    TempDir dir;
    // Each entry has one thing wrong. The first four hold a good 40-character token under a bad
    // mode; the rest have mode 0600 and bad content. The entry with a space is 41 characters long,
    // so its length cannot be the reason for the refusal.
    struct {
        std::string Bytes;
        mode_t Mode;
        std::string Problem;
    } cases[] = {
        {std::string(40, 'k') + "\n", 0644, "others may read or change it"},
        {std::string(40, 'k'), 0604, "others may read or change it"},
        {std::string(40, 'k'), 0660, "others may read or change it"},
        {std::string(40, 'k'), 0602, "others may read or change it"},
        {"short\n", 0600, "at least 32"},
        {"", 0600, "at least 32"},
        {std::string(20, 'k') + " " + std::string(20, 'k'), 0600, "printable"},
        {std::string(5000, 'k'), 0600, "one line"},
    };
    for (const auto& c : cases) {
        dir.Write("token", c.Bytes);
        ::chmod(dir.File("token").c_str(), c.Mode);
        TokenFile read = LoadOrCreateToken(dir.File("token"));
        EXPECT_EQ(read.Token, "") << c.Bytes.substr(0, 50);
        // Problem is searched for a fragment, since the full message may hold more, such as the
        // path.
        EXPECT_NE(read.Problem.find(c.Problem), std::string::npos) << read.Problem;
    }
    // The shortest length accepted: 34 bytes in the file, of which the closing "\r\n" is dropped,
    // leaving exactly 32.
    dir.Write("token", std::string(32, 'k') + "\r\n");
    // Group read (0640) is accepted where group write was refused above, and the file need not be
    // writable by its owner (0400).
    for (mode_t mode : {0600, 0640, 0400}) {
        ::chmod(dir.File("token").c_str(), mode);
        EXPECT_EQ(LoadOrCreateToken(dir.File("token")).Token, std::string(32, 'k')) << std::oct << mode;
    }

    // A link, to a good token or to nothing, is refused as one, and no
    // token is made where a dangling one points.
    for (const std::string& target : {dir.File("token"), dir.File("nowhere")}) {
        // create_symlink fails if the name is taken, so the link of the previous round goes first;
        // removing a missing one is no error.
        std::filesystem::remove(dir.File("link"));
        std::filesystem::create_symlink(target, dir.File("link"));
        TokenFile linked = LoadOrCreateToken(dir.File("link"));
        EXPECT_EQ(linked.Token, "");
        EXPECT_EQ(linked.Problem, dir.File("link") + ": the token file may not be a symbolic link");
    }
    // Creating a file through the dangling link would have made this one.
    EXPECT_FALSE(dir.Exists("nowhere"));
}

TEST(SameSecret, OnlyTheWholeSecretIs) {
    const std::string secret = "s3cret-s3cret-s3cret-s3cret-s3cret";
    EXPECT_TRUE(SameSecret(secret, secret));
    // The near misses cover an empty string, a missing first character, an extra one, a changed
    // last one (the secret has 34 characters), a doubled secret and a different case.
    for (const std::string& other : {std::string(), secret.substr(1), secret + "x", secret.substr(0, 33) + "X",
                                     secret + secret, std::string("S") + secret.substr(1)})
        EXPECT_FALSE(SameSecret(other, secret)) << other;
    EXPECT_FALSE(SameSecret("", ""));  // no secret lets nobody in
}

// Shared with FakeNow, which Sessions calls as its clock; adding to it lets time pass without
// waiting.
std::chrono::steady_clock::time_point fake_now{};
std::chrono::steady_clock::time_point FakeNow() { return fake_now; }

TEST(Sessions, AreRandomExpireAndEndAndTheOldestGoesWhenTooMany) {
    Sessions sessions;
    // Set before the first Open, so that opening and checking read the same clock.
    sessions.SetClock(FakeNow);
    std::string first = sessions.Open(), second = sessions.Open();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_TRUE(sessions.Valid(first));
    EXPECT_FALSE(sessions.Valid(first.substr(1)));
    sessions.Close(second);
    EXPECT_FALSE(sessions.Valid(second));

    // Exactly Lifetime after opening, the session is already over; the limit itself does not count
    // as valid.
    fake_now += Sessions::Lifetime;
    EXPECT_FALSE(sessions.Valid(first));

    std::string oldest = sessions.Open();
    // Starts at 1 because oldest is already open: the loop brings the total to Most, which still
    // fits, and the next Open pushes oldest out. The clock stands still meanwhile, so the oldest
    // has to be found among equal times.
    for (std::size_t i = 1; i < Sessions::Most; ++i) sessions.Open();
    EXPECT_TRUE(sessions.Valid(oldest));
    sessions.Open();
    EXPECT_FALSE(sessions.Valid(oldest));
}

// Two servers on one board: a sign-in to one holds in the other, a sign-out
// of either ends it in both; the store keeps no session's value.
TEST(Sessions, AreSharedByEveryServerOnTheBoard) {
    TempDir state;
    StoreOptions store;
    store.Path = state.File("board.db");
    // Two objects on one store path play the two servers.
    Sessions one(store), other(store);
    const std::string session = one.Open();
    EXPECT_TRUE(other.Valid(session));
    EXPECT_FALSE(other.Valid(session.substr(1)));
    const std::string theirs = other.Open();
    EXPECT_TRUE(one.Valid(theirs));
    other.Close(session);
    EXPECT_FALSE(one.Valid(session)) << "signed out of one, out of both";
    EXPECT_TRUE(one.Valid(theirs));
    // This session is still open, so its value is not absent merely because a sign-out removed it.
    EXPECT_EQ(state.Read("board.db").find(theirs), std::string::npos);
}

// A store that cannot be had: each server goes on with its own sign-ins.
TEST(Sessions, OutliveAStoreThatCannotBeHad) {
    TempDir state;
    // The file exists but holds plain text, so the store cannot be used as a database.
    state.Write("board.db", "no database");
    StoreOptions store;
    store.Path = state.File("board.db");
    Sessions sessions(store), other(store);
    const std::string session = sessions.Open();
    EXPECT_TRUE(sessions.Valid(session));
    // Without the store each object knows just its own sessions, although both were given the same
    // path.
    EXPECT_FALSE(other.Valid(session));
    sessions.Close(session);
    EXPECT_FALSE(sessions.Valid(session));
}

TEST(RequestText, CookiesBearerTokensAndFormFields) {
    // The cookie's name must match whole: neither xqm_session nor qm_sessions counts as
    // qm_session.
    EXPECT_EQ(CookieValue("a=1; qm_session=xyz; b=2", SessionCookie), "xyz");
    EXPECT_EQ(CookieValue("qm_session=xyz", SessionCookie), "xyz");
    EXPECT_EQ(CookieValue("xqm_session=xyz; qm_sessions=1", SessionCookie), std::nullopt);
    EXPECT_EQ(CookieValue("", SessionCookie), std::nullopt);

    // The scheme is matched without regard to case and spaces around the token are dropped, but at
    // least one space must follow the scheme.
    EXPECT_EQ(BearerToken("Bearer abc"), "abc");
    EXPECT_EQ(BearerToken("bearer  abc "), "abc");
    EXPECT_EQ(BearerToken("Basic abc"), std::nullopt);
    EXPECT_EQ(BearerToken("Bearerabc"), std::nullopt);
    EXPECT_EQ(BearerToken("Bearer"), std::nullopt);

    // Form decoding turns %2F into a slash and a plus into a space. A cut or non-hexadecimal
    // escape makes the whole field absent instead of giving a partly decoded value.
    EXPECT_EQ(FormField("a=1&token=ab%2Fc+d", "token"), "ab/c d");
    EXPECT_EQ(FormField("token=%", "token"), std::nullopt);
    EXPECT_EQ(FormField("token=%4", "token"), std::nullopt);
    EXPECT_EQ(FormField("token=%zz", "token"), std::nullopt);
    EXPECT_EQ(FormField("tokens=1", "token"), std::nullopt);
}

TEST(RequestText, TheSameOriginIsTheSameHostAndPort) {
    // Host and port are compared, the letters of the host without regard to case. A port missing
    // on one side is a mismatch, and anything besides scheme, host and port, such as a user name
    // or a trailing slash, refuses the origin. An empty Host matches nothing here.
    struct {
        const char* Origin;
        const char* Host;
        bool Same;
    } cases[] = {
        {"http://127.0.0.1:8437", "127.0.0.1:8437", true},
        {"https://BBS.example.org", "bbs.example.org", true},
        {"http://[::1]:8437", "[::1]:8437", true},
        {"http://127.0.0.1:8438", "127.0.0.1:8437", false},
        {"http://127.0.0.1", "127.0.0.1:8437", false},
        {"http://evil.example", "127.0.0.1:8437", false},
        {"null", "127.0.0.1:8437", false},
        {"http://127.0.0.1:8437/", "127.0.0.1:8437", false},
        {"http://user@127.0.0.1:8437", "127.0.0.1:8437", false},
        {"file://127.0.0.1:8437", "127.0.0.1:8437", false},
        {"http://127.0.0.1:8437", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameOrigin(c.Origin, c.Host), c.Same) << c.Origin << " " << c.Host;
}

TEST(RequestText, TheHostMustBeTheAddressLocalhostOrANameGiven) {
    const std::vector<std::string> names = {"bbs.example.org"};
    struct {
        const char* Host;
        const char* Address;
        bool Allowed;
    } cases[] = {
        {"127.0.0.1:8437", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"localhost:8437", "127.0.0.1", true},
        {"LocalHost.", "127.0.0.1", true},
        {"bbs.example.org", "127.0.0.1", true},
        {"BBS.Example.Org.:443", "127.0.0.1", true},
        {"[::1]:8437", "::1", true},
        {"[0:0::1]", "::1", true},
        {"127.0.0.1:8437", "::ffff:127.0.0.1", true},
        {"192.168.1.5:8437", "0.0.0.0", true},  // listening on every address
        {"[fe80::1]:8437", "::", true},
        {"10.0.0.1", "::", true},
        // A page of another site whose name was made to point here.
        {"evil.example:8437", "127.0.0.1", false},
        {"evil.example", "0.0.0.0", false},
        {"127.0.0.1.evil.example", "127.0.0.1", false},
        {"localhost.evil.example", "127.0.0.1", false},
        {"bbs.example.org.evil.example", "127.0.0.1", false},
        {"example.org", "127.0.0.1", false},
        // Another address of the machine is not the one listened on.
        {"127.0.0.2", "127.0.0.1", false},
        {"[::1]", "127.0.0.1", false},
        // No host, or not one.
        {"", "127.0.0.1", false},
        {":8437", "127.0.0.1", false},
        {"127.0.0.1:84x", "127.0.0.1", false},
        {"::1", "::1", false},
        {"[::1", "::1", false},
        {"[::1]x", "::1", false},
        {"user@127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1/x", "127.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HostAllowed(c.Host, c.Address, names), c.Allowed) << c.Host << " on " << c.Address;
}

TEST(RequestText, TargetsAndLogLines) {
    // The path ends before a query or fragment. A target that does not begin with a slash gives an
    // empty path.
    EXPECT_EQ(TargetPath("/api/nodes?x=1"), "/api/nodes");
    EXPECT_EQ(TargetPath("/#top"), "/");
    EXPECT_EQ(TargetPath("http://evil/"), "");
    EXPECT_EQ(TargetPath("*"), "");
    // The escaped newline keeps a logged target on one line, and escaping the quote and the
    // backslash keeps the text unambiguous; the space stays as it is.
    EXPECT_EQ(LogSafe("/a b\n\"\\\x1b\xff"), "/a b\\x0A\\x22\\x5C\\x1B\\xFF");
}

}  // namespace

}  // namespace quill::web
