// Typing end to end: the real program in a UTF-8 terminal. What is typed
// in the default overwrite mode arrives in NODE<n>.RA as typed; letters
// beyond ASCII are typed, shown and sent as CP437; a UTF-8 file imported
// with F9 arrives in CP437; an é typed at the file name prompt is part of
// the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const char* const F9 = "\033[20~";
const char* const F10 = "\033[21~";

class TypingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Bbs.Write("USERON.BBS", EncodeUserOnFile({NodeRecord{"Ada Lovelace", "Countess", 9600, "London", 2, 1, "", 1843}}));
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
    }

    // The editor on node 3, empty, in its default overwrite mode.
    std::unique_ptr<TerminalSession> StartEditor() {
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"});
        EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        s->Send("S");
        EXPECT_TRUE(s->WaitForText(" Send To Node ")) << s->RowText(16);
        s->Send("3\r");
        EXPECT_TRUE(s->WaitForText("F10: Send Message")) << s->RowText(20);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }

    // F10, then the message lines of NODE3.RA, between its opening and
    // closing display codes.
    std::vector<std::string> Send(TerminalSession& s) {
        s.Send(F10);
        EXPECT_TRUE(s.WaitForText("Message Sent to Node 3!")) << s.RowText(19);
        const std::string file = Bbs.Read("msg/NODE3.RA");
        const std::string opening = "\x0B[0F\r\n\r\n", closing = "\x0B[0A\r\n";
        std::size_t from = file.find(opening), to = file.rfind(closing);
        EXPECT_NE(from, std::string::npos);
        EXPECT_NE(to, std::string::npos);
        std::vector<std::string> lines;
        if (from == std::string::npos || to == std::string::npos) return lines;
        std::string body = file.substr(from + opening.size(), to - from - opening.size());
        for (std::size_t at = 0, end; (end = body.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(body.substr(at, end - at));
        return lines;
    }

    static void Leave(TerminalSession& s) {
        s.Send("\033");
        ASSERT_TRUE(s.WaitForText("Ada Lovelace"));
        s.Send("Q");
        EXPECT_EQ(s.WaitExit(), 0);
    }

    // Inside row r of the window, its 59 text columns as the terminal shows them.
    static std::u32string Shown(const TerminalSession& s, int r) { return CellsAt(s, 10, 3 + r, 59); }

    TempDir Bbs;
};

std::vector<std::string> WordsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        for (std::string word; in >> word;) words.push_back(word);
    }
    return words;
}

// The paragraph of the fault report: a blank lands in the last column.
TEST_F(TypingEndToEnd, AParagraphTypedInOverwriteModeArrivesAsTyped) {
    auto s = StartEditor();
    const std::string abcd = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abc";
    s->Send(abcd + " to status and more");
    ASSERT_TRUE(s->WaitForText("to status and more")) << s->RowText(5);
    ASSERT_TRUE(s->WaitQuiet());
    EXPECT_EQ(Shown(*s, 1), std::u32string(abcd.begin(), abcd.end()) + U" ");
    EXPECT_EQ(Shown(*s, 2).substr(0, 19), U"to status and more ");
    EXPECT_EQ(Send(*s), (std::vector<std::string>{abcd, "to status and more"}));
    Leave(*s);
}

// Sixty short words, as the sysop types them in the default mode: every
// one arrives, in order, none glued to another.
TEST_F(TypingEndToEnd, SixtyShortWordsTypedInOverwriteModeAllArrive) {
    std::mt19937 random(60);
    std::uniform_int_distribution<int> length(1, 9), letter('a', 'z');
    std::vector<std::string> words;
    std::string typed;
    for (int i = 0; i < 60; ++i) {
        std::string word;
        for (int n = length(random); n > 0; --n) word += static_cast<char>(letter(random));
        words.push_back(word);
        typed += (i > 0 ? " " : "") + word;
    }
    auto s = StartEditor();
    s->Send(typed);
    ASSERT_TRUE(s->WaitForText(words.back()));
    ASSERT_TRUE(s->WaitQuiet());
    const std::vector<std::string> lines = Send(*s);
    EXPECT_EQ(WordsOf(lines), words);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 59u) << line;
    Leave(*s);
}

// Typed in UTF-8: what CP437 holds goes in as its byte and shows as
// itself; the euro sign, which it lacks, as EUR.
TEST_F(TypingEndToEnd, LettersBeyondAsciiAreTypedShownAndSentAsCp437) {
    auto s = StartEditor();
    s->Send("Caf\xC3\xA9 \xC3\xBC" "ber 5\xE2\x82\xAC \xC3\xB1 \xC3\x9F \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    ASSERT_TRUE(s->WaitForText("Café über 5EUR ñ ß ╔═╗")) << s->RowText(4);
    ASSERT_TRUE(s->WaitQuiet());
    EXPECT_EQ(Shown(*s, 1).substr(0, 23), U"Café über 5EUR ñ ß ╔═╗ ");
    EXPECT_EQ(Send(*s), (std::vector<std::string>{"Caf\x82 \x81" "ber 5EUR \xA4 \xE1 \xC9\xCD\xBB"}));
    Leave(*s);
}

// A UTF-8 file, imported with F9, arrives in CP437; the é of its name is
// typed at the prompt like any letter.
TEST_F(TypingEndToEnd, AUtf8FileImportedWithF9ByAnAccentedNameArrivesInCp437) {
    Bbs.Write("caf\xC3\xA9.txt", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 \xC2\xBD \xE2\x95\x94\xE2\x95\x97\n"
                                 "\xE2\x80\x9CQuoted\xE2\x80\x9D\n");
    auto s = StartEditor();
    s->Send(F9);
    ASSERT_TRUE(s->WaitForText("Filename:"));
    const std::string name = Bbs.File("caf\xC3\xA9.txt");
    s->Send(name);
    ASSERT_TRUE(s->WaitForText("Filename: " + name)) << s->RowText(19);
    s->Send("\r");
    ASSERT_TRUE(s->WaitForText("Grüße aus Köln - ½ ╔╗")) << s->RowText(4);
    ASSERT_TRUE(s->WaitQuiet());
    EXPECT_EQ(Shown(*s, 2).substr(0, 9), U"\"Quoted\" ");
    EXPECT_EQ(Send(*s), (std::vector<std::string>{"Gr\x81\xE1" "e aus K\x94ln - \xAB \xC9\xBB", "\"Quoted\""}));
    Leave(*s);
}

}  // namespace

}  // namespace quill
