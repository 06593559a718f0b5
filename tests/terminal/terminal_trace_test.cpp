// The key trace's lines: every byte readable, the keys as the PC gives them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "terminal/terminal_trace.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// Checks the key trace from its text to its file. EscapedBytes makes input bytes readable,
// TraceLine joins them to the keys they were decoded to, and InputTrace appends such lines to a
// file between Open and Close. Open answers with an empty string on success and otherwise with the
// reason, after which the trace stays off. The file tests work in a TempDir and read back what was
// written.
TEST(KeyTrace, BytesOutsidePrintableAsciiAreEscaped) {
    // The entry with a zero byte gives its length, 4, because a string built from the bare literal
    // would end at that zero.
    const std::pair<std::string, std::string> cases[] = {
        {"a", "\"a\""},
        {"\033[20~", "\"\\e[20~\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1F\\x7F\""},
        {"\t\r\n\b", "\"\\t\\r\\n\\b\""},
        {"\xC3\xA9\xFF", "\"\\xC3\\xA9\\xFF\""},
        {"\\\" ~", "\"\\\\\\\" ~\""},
        {"", "\"\""},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(EscapedBytes(bytes), shown) << shown;
}

// A key is a pair of bytes. With a zero second byte just the first is shown ({8, 0} gives 08);
// with a zero first byte both are ({0, 0x43} gives 00 43). One input may yield several keys,
// separated by commas.
TEST(KeyTrace, ALineNamesTheKeysOrNone) {
    EXPECT_EQ(TraceLine("\033[20~", {{0, 0x43}}), "\"\\e[20~\" -> 00 43");
    EXPECT_EQ(TraceLine("\x7f", {{8, 0}}), "\"\\x7F\" -> 08");
    EXPECT_EQ(TraceLine("\033\033[Z", {{27, 0}, {0, 0x0F}}), "\"\\e\\e[Z\" -> 1B, 00 0F");
    EXPECT_EQ(TraceLine("\033[99~", {}), "\"\\e[99~\" -> none");
}

TEST(KeyTrace, AppendsToTheFileAndIsOffUntilOpened) {
    TempDir dir;
    InputTrace trace;
    EXPECT_FALSE(trace.On());
    trace.Record("a", {{'a', 0}});  // off: nothing, and no crash
    dir.Write("trace", "before\n");
    ASSERT_EQ(trace.Open(dir.File("trace"), "start"), "");
    EXPECT_TRUE(trace.On());
    trace.Record("b", {{'b', 0}});
    trace.Close();
    EXPECT_FALSE(trace.On());
    EXPECT_EQ(dir.Read("trace"), "before\n-- start\n\"b\" -> 62\n");
    // The folder "missing" does not exist, so opening fails with the system's own message. The
    // same object is used again after Close, and a failed Open must leave it off.
    EXPECT_EQ(trace.Open(dir.File("missing/trace"), "start"), std::strerror(ENOENT));
    EXPECT_FALSE(trace.On());
}

// The trace holds every key typed, the message text too: it goes only into
// a regular file of the user's own, made private, and never waits.
TEST(KeyTrace, OnlyARegularFileOfTheUsersOwnIsTakenAndMadePrivate) {
    TempDir dir;
    dir.Write("target", "theirs\n");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    // Nobody reads this pipe, so an ordinary blocking open for writing would hang the test here.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path / "folder");
    dir.Write("other", "");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.File("other").c_str(), 65534, 65534), 0);
    }
    struct Refused {
        std::string Path, Why;
    };
    // The link leads to a regular file of the user's own, so it must be the link itself that is
    // refused, not what it points to.
    std::vector<Refused> refused = {
        {dir.File("link"), "a symbolic link"},       {dir.File("fifo"), "not a regular file"},
        {dir.File("folder"), "not a regular file"}, {"/dev/full", "not a regular file"},
    };
    // Only root can give a file away.
    if (root) refused.push_back({dir.File("other"), "owned by another user"});
    for (const Refused& r : refused) {
        InputTrace trace;
        EXPECT_EQ(trace.Open(r.Path, "start"), r.Why) << r.Path;
        EXPECT_FALSE(trace.On());
    }
    // A refusal must come before anything is written: neither the link's target nor the other
    // user's file may have gained the start line.
    EXPECT_EQ(dir.Read("target"), "theirs\n");
    EXPECT_EQ(dir.Read("other"), "");

    dir.Write("open", "before\n");
    // Starting from 0644 shows that an existing file is tightened too; "new" does not exist yet
    // and covers creation.
    ASSERT_EQ(::chmod(dir.File("open").c_str(), 0644), 0);
    for (const char* name : {"open", "new"}) {
        InputTrace trace;
        ASSERT_EQ(trace.Open(dir.File(name), "start"), "") << name;
        struct stat info {};
        ASSERT_EQ(::stat(dir.File(name).c_str(), &info), 0);
        // The mask 07777 drops the file type but keeps the set-id and sticky bits, so those must
        // be clear as well.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(dir.Read("open"), "before\n-- start\n");
}

}  // namespace

}  // namespace quill
