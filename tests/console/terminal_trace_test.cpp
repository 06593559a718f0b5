// The key trace's lines: every byte readable, the keys as the PC gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal_trace.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

TEST(KeyTrace, BytesOutsidePrintableAsciiAreEscaped) {
    // The string with the zero byte is given its length of 4, as it would otherwise end at once.
    // Space and ~ stay as they are, and a UTF-8 character is escaped byte by byte.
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

TEST(KeyTrace, ALineNamesTheKeysOrNone) {
    // A key is a character and a scan code: with character 0 both are shown, as in 00 43,
    // otherwise the character alone, as in 08.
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
    // Earlier content shows that opening appends and does not truncate.
    dir.Write("trace", "before\n");
    ASSERT_TRUE(trace.Open(dir.File("trace"), "start"));
    EXPECT_TRUE(trace.On());
    trace.Record("b", {{'b', 0}});
    trace.Close();
    EXPECT_FALSE(trace.On());
    // Open wrote the "-- start" line; the "a" recorded before it left nothing.
    EXPECT_EQ(dir.Read("trace"), "before\n-- start\n\"b\" -> 62\n");
    EXPECT_FALSE(trace.Open(dir.File("missing/trace"), "start"));
    EXPECT_FALSE(trace.On());
}

}  // namespace

}  // namespace quill
