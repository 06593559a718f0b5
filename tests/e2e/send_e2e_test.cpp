// --send from the shell delivers what the full screen's F9 and F10 deliver,
// byte for byte, to one node, to a list of nodes and to every caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell_run.h"
#include "bbs/node_record.h"
#include "e2e/terminal_session.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

const char* const F9 = "\033[20~";
const char* const F10 = "\033[21~";

// What the import must get right: UTF-8 letters, a line too long for the
// window, a line with trailing blanks first, a lone CR, a tab.
const char* const Message =
    "Notice to all callers:   \r\n"
    "Die Mailbox geht um 22 Uhr f\xC3\xBCr Wartungsarbeiten vom Netz, wir sind gegen Mitternacht wieder da.\n"
    "\tDanke!\rSysop";

// Callers on nodes 1, 3 and 4; node 2 and 5 are idle.
class SendEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Bbs.Write("USERON.BBS", EncodeUserOnFile({
                                    NodeRecord{"Sandra Kowalski", "Sandy", 14400, "Rotterdam", 0, 0, "", 212},
                                    NodeRecord{},
                                    NodeRecord{"Walt Brennan", "Sparky", 2400, "Moose Jaw", 1, 0, "", 6},
                                    NodeRecord{"Aiko Tanabe", "Kite", 57600, "Sapporo", 2, 0, "", 1},
                                    NodeRecord{},
                                }));
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
        Bbs.Write("notice.txt", Message);
        Bbs.Write("short.txt", "Backup at three.\n");
    }

    ShellRun Send(const std::vector<std::string>& arguments, std::vector<ShellSetting> settings = {}) {
        settings.insert(settings.begin(), {{"LC_ALL", "C.UTF-8"}, {"RA", Bbs.Path.string()}});
        return RunShell(QUILLOMATIC, arguments, settings);
    }

    // The full screen: S, node 3, F9 with the file, F10, Esc, Q.
    std::string SentByTheEditor() {
        TerminalSession s({QUILLOMATIC}, {"RA=" + Bbs.Path.string(), "TERM=xterm-256color", "ESCDELAY=25",
                                          "LC_ALL=C.UTF-8"});
        EXPECT_TRUE(s.WaitForText("Sandra Kowalski"));
        s.Send("S");
        EXPECT_TRUE(s.WaitForText("Send To Node"));
        s.Send("3\r");
        EXPECT_TRUE(s.WaitForText("Quillomat Editor"));
        s.Send(F9);
        EXPECT_TRUE(s.WaitForText("Filename:"));
        s.Send(Bbs.File("notice.txt") + "\r");
        EXPECT_TRUE(s.WaitForText("Notice to all callers:"));
        s.Send(F10);
        EXPECT_TRUE(s.WaitForText("Message Sent to Node 3!"));
        s.Send("\033");
        EXPECT_TRUE(s.WaitForText("Sandra Kowalski"));
        EXPECT_TRUE(s.WaitQuiet());
        s.Send("Q");
        EXPECT_EQ(s.WaitExit(), 0);
        std::string sent = Bbs.Read("msg/NODE3.RA");
        std::filesystem::remove(Bbs.Path / "msg/NODE3.RA");
        return sent;
    }

    std::string Delivered(int node) const { return Bbs.Read("msg/NODE" + std::to_string(node) + ".RA"); }
    bool Exists(int node) const { return std::filesystem::exists(Bbs.Path / ("msg/NODE" + std::to_string(node) + ".RA")); }
    std::string Line(int node) const { return "node " + std::to_string(node) + ": " + Bbs.File("msg") + "/NODE" + std::to_string(node) + ".RA\n"; }

    TempDir Bbs;
};

}  // namespace

TEST_F(SendEndToEnd, OneNodeGetsWhatTheEditorsF9AndF10Write) {
    const std::string by_editor = SentByTheEditor();
    ASSERT_FALSE(by_editor.empty());

    ShellRun run = Send({"--send", "3", Bbs.File("notice.txt")});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, Line(3));
    EXPECT_EQ(run.Err, "quillomatic: " + Bbs.File("notice.txt") +
                           ": 1 line longer than 59 characters split at word boundaries\n");
    EXPECT_EQ(Delivered(3), by_editor);
    // The letter arrives as the BBS's code page has it, the long line split.
    EXPECT_NE(by_editor.find("f\x81r"), std::string::npos);
    EXPECT_NE(by_editor.find("Notice to all callers:\r\n"), std::string::npos);
}

TEST_F(SendEndToEnd, ANodeListAndStandardInput) {
    ShellRun run = Send({"--send=1,3-4", "-"}, {});
    // RunShell gives /dev/null as standard input: an empty message.
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, Line(1) + Line(3) + Line(4));
    EXPECT_FALSE(Exists(2));
    ShellRun named = Send({"--send", "2", Bbs.File("notice.txt")});
    EXPECT_EQ(named.Code, 0) << named.Err;
    EXPECT_EQ(Delivered(1), Delivered(3));
    EXPECT_NE(Delivered(1), Delivered(2));
}

TEST_F(SendEndToEnd, AllIsEveryNodeWithACallerAndEachGetsTheSameBytes) {
    ShellRun run = Send({"--send", "all", Bbs.File("notice.txt")});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, Line(1) + Line(3) + Line(4));
    EXPECT_FALSE(Exists(2));
    EXPECT_FALSE(Exists(5));
    EXPECT_EQ(Delivered(1), Delivered(3));
    EXPECT_EQ(Delivered(1), Delivered(4));
}

TEST_F(SendEndToEnd, EachFailureItsCodeAndMessage) {
    struct Case {
        const char* Name;
        std::vector<std::string> Arguments;
        std::vector<ShellSetting> Settings;
        int Code;
        std::string ErrStart;
    };
    const std::vector<Case> cases = {
        {"no such file", {"--send", "3", Bbs.File("absent.txt")}, {}, 1, "quillomatic: cannot read "},
        {"all without RA", {"--send", "all", Bbs.File("short.txt")}, {{"RA", std::nullopt}}, 1,
         "quillomatic: cannot find USERON.BBS: RA is not set"},
        {"no CONFIG.RA", {"--send", "3", Bbs.File("short.txt")}, {{"RA", Bbs.File("msg")}}, 3,
         "quillomatic: node 3: not sent: "},
        {"a NUL in the directory text", {"--send", "3", Bbs.File("short.txt")}, {{"RA", Bbs.File("nul")}}, 3,
         "quillomatic: node 3: not sent: " + Bbs.File("nul/CONFIG.RA") + " has a NUL in its directory text\n"},
    };
    std::filesystem::create_directory(Bbs.Path / "nul");
    Bbs.Write("nul/CONFIG.RA", ConfigRecord(Bbs.File("msg") + std::string("\0/elsewhere", 11)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShellRun run = Send(c.Arguments, c.Settings);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_FALSE(Exists(3));
}

// The message lines of a node message file, between its framing.
std::vector<std::string> MessageLinesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
    return {lines.begin() + 6, lines.end() - 3};
}

// A line longer than the editor's 255 characters (a paragraph from a
// form, a file of one endless line) is split whole at its blanks, never
// cut without a word: what does not fit in 700 lines is left out, said.
TEST_F(SendEndToEnd, ALongLineIsSplitWholeAndSaidSo) {
    std::string paragraph;
    for (int word = 0; paragraph.size() < 599; ++word) paragraph += (word ? " " : "") + std::string("word") + std::to_string(word);
    std::string endless;
    for (int word = 0; endless.size() < 60'000; ++word) endless += "lorem" + std::to_string(word % 10) + " ";
    const std::string split = ": 1 line longer than 59 characters split at word boundaries\n";
    struct Case {
        const char* What;
        std::string Text;
        std::string Err;
    };
    const Case cases[] = {
        {"a paragraph", paragraph, "quillomatic: " + Bbs.File("long.txt") + split},
        {"an endless line", endless,
         "quillomatic: " + Bbs.File("long.txt") + split + "quillomatic: " + Bbs.File("long.txt") +
             ": only the first 700 lines are sent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bbs.Write("long.txt", c.Text + "\n");
        ShellRun run = Send({"--send", "3", Bbs.File("long.txt")});
        EXPECT_EQ(run.Code, 0);
        EXPECT_EQ(run.Err, c.Err);
        const std::vector<std::string> lines = MessageLinesOf(Delivered(3));
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 59u);
            EXPECT_NE(line.back(), ' ');
            joined += (joined.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(c.Text.rfind(joined, 0), 0u);
        if (lines.size() < 700) {
            EXPECT_EQ(joined, c.Text);
        }
        std::filesystem::remove(Bbs.Path / "msg/NODE3.RA");
    }
}

// Makes a file look as if it was last written this many seconds ago.
void Age(const std::filesystem::path& path, int seconds) {
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
    std::filesystem::last_write_time(path, when);
}

// A send removes the stale temporaries of node messages a killed run left,
// in any case as the names are found, and nothing that only looks like one.
TEST_F(SendEndToEnd, OnlyTheStaleTemporariesOfNodeMessagesGo) {
    const std::vector<std::string> kept = {".notes.quillomatic-zzzzzz", ".NODEX.RA.quillomatic-xxxxxx",
                                           ".NODE03.RA.quillomatic-abcdef", ".NODE1000.RA.quillomatic-abcdef",
                                           ".NODE5.RA.quillomatic-abcde"};
    const std::vector<std::string> stale = {".NODE5.RA.quillomatic-abcdef", ".node7.ra.quillomatic-Q1w2E3"};
    for (const std::string& name : kept) Bbs.Write("msg/" + name, "keep");
    for (const std::string& name : stale) Bbs.Write("msg/" + name, "stale");
    for (const auto& entry : std::filesystem::directory_iterator(Bbs.Path / "msg")) Age(entry.path(), 3600);
    ShellRun run = Send({"--send", "3", Bbs.File("notice.txt")});
    EXPECT_EQ(run.Code, 0) << run.Err;
    for (const std::string& name : kept) EXPECT_EQ(Bbs.Read("msg/" + name), "keep") << name;
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(Bbs.Path / "msg" / name)) << name;
}

const NodeRecord Caller{"Ann Caller", "Ann", 9600, "Here", 1, 0, "", 3};

// strace, which scripts/setup installs; empty (the reason in why) where it
// cannot trace, as without the permission to.
std::string Strace(std::string& why) {
    std::string strace;
    for (const char* at : {"/usr/bin/strace", "/bin/strace"})
        if (::access(at, X_OK) == 0) strace = at;
    EXPECT_FALSE(strace.empty()) << "strace is missing; scripts/setup installs it";
    if (strace.empty()) return {};
    ShellRun probe = RunShell(strace, {"-o", "/dev/null", "/bin/true"}, {});
    if (probe.Code == 0) return strace;
    why = probe.Err;
    return {};
}

// The lines of a trace of the program run with these arguments, the
// descriptors named by their paths (-y).
std::vector<std::string> TracedLines(const std::string& strace, const std::string& calls,
                                     std::vector<std::string> arguments, const TempDir& bbs, int& code) {
    TempDir log;
    arguments.insert(arguments.begin(), {"-f", "-y", "-e", "trace=" + calls, "-o", log.File("trace"), QUILLOMATIC});
    // LeakSanitizer, in the sanitizer build, cannot work under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string no_leak_check = std::string(asan ? asan : "") + ":detect_leaks=0";
    code = RunShell(strace, arguments,
                    {{"LC_ALL", "C.UTF-8"}, {"RA", bbs.Path.string()}, {"ASAN_OPTIONS", no_leak_check}})
               .Code;
    std::istringstream trace(log.Read("trace"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    return lines;
}

// The message directory is synced after the rename, so that a power cut
// cannot take back a message reported sent: strace sees the fsync on it.
TEST_F(SendEndToEnd, TheDirectoryIsSyncedAfterTheRename) {
    std::string why;
    const std::string strace = Strace(why);
    if (strace.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    int code = -1;
    const std::vector<std::string> lines = TracedLines(strace, "rename,renameat,renameat2,fsync,fdatasync",
                                                       {"--send", "3", Bbs.File("notice.txt")}, Bbs, code);
    ASSERT_EQ(code, 0);
    const std::string directory = std::filesystem::canonical(Bbs.Path / "msg").string();
    // strace pads a call's result to a column.
    bool renamed = false, synced = false;
    for (const std::string& line : lines) {
        const bool done = line.ends_with("= 0");
        if (done && line.find("rename") != std::string::npos && line.find("/NODE3.RA\")") != std::string::npos)
            renamed = true;
        if (done && renamed && line.find("fsync(") != std::string::npos &&
            line.find("<" + directory + ">)") != std::string::npos)
            synced = true;
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(synced);
}

// However many nodes, a send lists the message directory once: one
// listing's reads, the last of which finds its end.
TEST_F(SendEndToEnd, ASendToManyNodesListsTheDirectoryOnce) {
    std::string why;
    const std::string strace = Strace(why);
    if (strace.empty()) GTEST_SKIP() << "strace cannot trace here: " << why;
    Bbs.Write("USERON.BBS", EncodeUserOnFile(std::vector<NodeRecord>(60, Caller)));
    int code = -1;
    const std::vector<std::string> lines =
        TracedLines(strace, "getdents64", {"--send", "all", Bbs.File("notice.txt")}, Bbs, code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(Exists(60));
    const std::string directory = "<" + std::filesystem::canonical(Bbs.Path / "msg").string() + ">";
    int listings = 0;
    for (const std::string& line : lines)
        if (line.find(directory) != std::string::npos && line.ends_with("= 0")) ++listings;
    EXPECT_EQ(listings, 1);
}

// A message to a node nobody is on, or that USERON.BBS has no record of,
// still goes and waits for a caller; one over a message not yet seen
// replaces it. Each is told on standard error, and all is success.
TEST_F(SendEndToEnd, WhatAMessageMeetsIsToldAndIsNoFailure) {
    ShellRun run = Send({"--send", "2,3,9", Bbs.File("short.txt")});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, Line(2) + Line(3) + Line(9));
    EXPECT_EQ(run.Err, "quillomatic: Node 2 has no caller now: the message waits for the next one.\n"
                       "quillomatic: Node 9 has no record in USERON.BBS: the message waits for a caller.\n");
    ShellRun again = Send({"--send", "3", Bbs.File("short.txt")});
    EXPECT_EQ(again.Code, 0);
    EXPECT_EQ(again.Err, "quillomatic: Node 3: the message replaced one not yet seen.\n");
    // Without a readable USERON.BBS nothing can be told, and nothing is.
    std::filesystem::remove(Bbs.Path / "USERON.BBS");
    ShellRun unknown = Send({"--send", "5", Bbs.File("short.txt")});
    EXPECT_EQ(unknown.Code, 0);
    EXPECT_EQ(unknown.Err, "");
}

// Standard output that cannot be written (a full disk, a closed
// descriptor) fails the report, not the deliveries: they are all made
// first, and the exit status is 1, not the 3 a script would send again on.
TEST_F(SendEndToEnd, AReportThatCannotBeWrittenIsNoFailedDelivery) {
    ShellRun full = RunShell(QUILLOMATIC, {"--send", "1,3", Bbs.File("short.txt")},
                             {{"LC_ALL", "C.UTF-8"}, {"RA", Bbs.Path.string()}}, "/dev/full");
    EXPECT_EQ(full.Code, 1);
    EXPECT_EQ(full.Err, "quillomatic: cannot write to standard output: No space left on device; "
                        "every message was delivered\n");
    EXPECT_TRUE(Exists(1));
    EXPECT_TRUE(Exists(3));
    ShellRun closed = RunShell("/bin/sh", {"-c", "exec \"$0\" --send 4 \"$1\" >&-", QUILLOMATIC, Bbs.File("short.txt")},
                               {{"LC_ALL", "C.UTF-8"}, {"RA", Bbs.Path.string()}});
    EXPECT_EQ(closed.Code, 1);
    EXPECT_EQ(closed.Err, "quillomatic: cannot write to standard output: Bad file descriptor; "
                          "every message was delivered\n");
    EXPECT_EQ(Delivered(4), Delivered(1));
    // A delivery that failed as well: that is what the status says.
    std::filesystem::create_directory(Bbs.Path / "msg/NODE5.RA");
    ShellRun both = RunShell(QUILLOMATIC, {"--send", "4,5", Bbs.File("short.txt")},
                             {{"LC_ALL", "C.UTF-8"}, {"RA", Bbs.Path.string()}}, "/dev/full");
    EXPECT_EQ(both.Code, 3);
    EXPECT_NE(both.Err.find("node 5: not sent"), std::string::npos) << both.Err;
    EXPECT_NE(both.Err.find("; the others were delivered\n"), std::string::npos) << both.Err;
}

// all is every node with a caller from 1 to 999, as the node prompt takes
// them: records past the highest node are left out, and said to be.
TEST_F(SendEndToEnd, AllKeepsToTheNodesAMessageCanGoTo) {
    Bbs.Write("USERON.BBS", EncodeUserOnFile(std::vector<NodeRecord>(1005, Caller)));
    ShellRun run = Send({"--send=all", Bbs.File("short.txt")});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "quillomatic: " + Bbs.File("USERON.BBS") + ": the 6 records past node 999 are left out\n");
    EXPECT_TRUE(Exists(999));
    for (int node = 1000; node <= 1005; ++node) EXPECT_FALSE(Exists(node)) << node;
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 999);
    EXPECT_EQ(Send({"--send=1000", Bbs.File("short.txt")}).Code, 2);
}

// Controls in a directory text and in a file name, C1 ones as UTF-8 and
// alone: every line on standard output and error shows each as '?', byte
// for byte, and in the C locale a C1 byte that follows a letter's lead
// byte too.
TEST_F(SendEndToEnd, ControlsInPathsShowAsQuestionMarksInEveryLine) {
    const std::string odd = "msg\x1b[31m\xC2\x9B" "2J\x9D";
    std::filesystem::create_directory(Bbs.Path / odd);
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File(odd)));
    ShellRun sent = Send({"--send", "3", Bbs.File("short.txt")});
    EXPECT_EQ(sent.Code, 0) << sent.Err;
    EXPECT_EQ(sent.Out, "node 3: " + Bbs.File("msg?[31m?2J?") + "/NODE3.RA\n");
    EXPECT_EQ(sent.Err, "");
    ShellRun in_c = Send({"--send", "3", Bbs.File("short.txt")}, {{"LC_ALL", "C"}});
    EXPECT_EQ(in_c.Out, "node 3: " + Bbs.File("msg?[31m\xC2?2J?") + "/NODE3.RA\n");

    ShellRun unread = Send({"--send", "3", Bbs.File("no\xC2\x9Dte\x07.txt")});
    EXPECT_EQ(unread.Code, 1);
    EXPECT_EQ(unread.Err, "quillomatic: cannot read " + Bbs.File("no?te?.txt") + ": not found\n");

    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("gone\xC2\x9B\x1b")));
    ShellRun refused = Send({"--send", "3", Bbs.File("short.txt")});
    EXPECT_EQ(refused.Code, 3);
    EXPECT_EQ(refused.Err,
              "quillomatic: node 3: not sent: cannot write " + Bbs.File("gone??") + "/NODE3.RA: no such directory\n");
    EXPECT_EQ(refused.Out, "");
}

}  // namespace quill
