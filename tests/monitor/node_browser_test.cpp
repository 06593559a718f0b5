// The node browser end to end on the in-memory console: start-up, the
// keys, the notices at both ends and the failures, on real fixture files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/keys.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"
#include "monitor/node_record.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "screen/display.h"
#include "support/console_fixture.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// Keeps a copy of the screen at every delay, and lets a test act just
// before a scripted key is handed out (to change the file meanwhile).
struct WatchingBackend : MemoryBackend {
    std::vector<ScreenBuffer> AtSleep;
    std::function<void(int)> BeforeKey;
    int KeysGiven = 0;

    void Sleep(int ms) override {
        AtSleep.push_back(Screen());
        MemoryBackend::Sleep(ms);
    }
    std::optional<PcKey> PollKey() override {
        std::optional<PcKey> key = MemoryBackend::PollKey();
        if (key && BeforeKey) BeforeKey(KeysGiven);
        if (key) ++KeysGiven;
        return key;
    }
};

NodeRecord Caller(const char* name) {
    NodeRecord r;
    r.Name = name;
    r.Handle = "handle";
    r.Baud = 2400;
    r.Location = "somewhere";
    r.Calls = 5;
    return r;
}

std::size_t OpenFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class NodeBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunExitRoutines();
        SetCommandLine(std::vector<std::string>{});
        StartConsole(Keys);
        InitScreenServices();
        Editor = EditorStartup();
        ::setenv("RA", Bbs.Path.c_str(), 1);
    }
    void TearDown() override {
        RunExitRoutines();
        StopConsole();
        ::unsetenv("RA");
    }

    void WriteNodes(const std::vector<NodeRecord>& nodes) const { Bbs.Write("USERON.BBS", EncodeUserOnFile(nodes)); }
    // Runs the monitor; the exit code it halted with, or -1 after Quit.
    int Run() {
        return HaltCode([this] { RunNodeMonitor(Editor); });
    }
    std::string NodeShown() const { return RowChars(6, 18, 20); }
    std::string NameShown() const { return RowChars(8, 30, 45); }

    TempDir Bbs;
    WatchingBackend Keys;
    EditorState Editor;
};

const std::vector<int> Press{200, 200};

std::vector<int> Waits(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(NodeBrowserTest, StartsOnNodeOneAndQuitLeavesQuitPressed) {
    WriteNodes({Caller("First Caller    "), Caller("Second")});
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "1  ");
    EXPECT_EQ(NameShown(), "First Caller    ");
    EXPECT_EQ(RowChars(4, 28, 46), "QUILLOMATIC ver 2.0");
    EXPECT_EQ(RowChars(18, 58, 66), "   Q" "uit  ");
    EXPECT_EQ(RowAttrs(18, 60, 66), AttrRuns({{2, 0x2E}, {5, 0x20}}));
    EXPECT_EQ(RowChars(19, 58, 69), std::string(12, ' '));
    EXPECT_EQ(Keys.Sleeps, std::vector<int>{200});
    EXPECT_EQ(GetCursorShape().Start, 0xFF);  // hidden for the whole run
}

TEST_F(NodeBrowserTest, KeysActTheSameInEitherCase) {
    struct Case {
        const char* Typed;
        const char* Node;
        std::vector<int> Sleeps;
    };
    const Case cases[] = {
        {"N\x1b", "2  ", Waits({Press, {200}})},
        {"n" "Q", "2  ", Waits({Press, {200}})},
        {"  q", "3  ", Waits({Press, Press, {200}})},
        {"nnp\x1b", "2  ", Waits({Press, Press, Press, {200}})},
        {"NNP" "q", "2  ", Waits({Press, Press, Press, {200}})},
        // The Send Message button, then an editor run left at once: Esc
        // ends the node entry, Esc the editor.
        {"s\x1b\x1b\r\x1b\x1bq", "1  ", Waits({Press, Press, {200}})},
        {"xZ5\tq", "1  ", {200}},                           // nothing but a refresh
    };
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    for (const Case& c : cases) {
        Keys.Sleeps.clear();
        Keys.Type(c.Typed);
        EXPECT_EQ(Run(), -1) << c.Typed;
        EXPECT_EQ(NodeShown(), c.Node) << c.Typed;
        EXPECT_EQ(Keys.Sleeps, c.Sleeps) << c.Typed;
    }
}

TEST_F(NodeBrowserTest, ExtendedKeysOnlyRefresh) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.Extended(0x31);  // Alt-N: 0 then the scan code of N
    Keys.Extended(Scan::Up);
    Keys.Extended(Scan::Right);
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "1  ");
    EXPECT_EQ(Keys.Sleeps, std::vector<int>{200});
}

TEST_F(NodeBrowserTest, SendMessagePlaysItsButton) {
    WriteNodes({Caller("one")});
    Keys.Type("S\x1b\x1bq");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(Keys.AtSleep.size(), 3u);
    EXPECT_EQ(CellChars(Keys.AtSleep[0], 18, 39, 54), "   S" "end Message ");
    EXPECT_EQ(CellChars(Keys.AtSleep[1], 18, 40, 54), " S" "end Message \xDC");
}

TEST_F(NodeBrowserTest, NextOnTheLastNodeShowsTheNoticeAndStays) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.Type("nnq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "2  ");
    EXPECT_EQ(NameShown(), "two             ");
    EXPECT_EQ(Keys.Sleeps, Waits({Press, Press, {950}, {200}}));
    const ScreenBuffer& notice = Keys.AtSleep[4];
    EXPECT_EQ(CellChars(notice, 16, 26, 49), "   Last Active Node!    ");
    for (int column = 27; column <= 48; ++column) EXPECT_EQ(CellAttr(notice, column, 16), 0x1E) << column;
    EXPECT_EQ(CellAttr(notice, 49, 16), 0x70);
    // Afterwards the row is light grey again.
    EXPECT_EQ(RowChars(16, 10, 69), std::string(60, ' '));
    EXPECT_EQ(RowAttrs(16, 10, 69), Attrs(60, 0x70));
}

TEST_F(NodeBrowserTest, PreviousOnTheFirstNodeShowsTheNoticeAfterItsButton) {
    WriteNodes({Caller("one")});
    Keys.Type("pq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "1  ");
    EXPECT_EQ(Keys.Sleeps, Waits({Press, {900}, {200}}));
    EXPECT_EQ(CellChars(Keys.AtSleep[0], 18, 24, 36), "   P" "revious  ");  // pressed before the notice
    const ScreenBuffer& notice = Keys.AtSleep[2];
    EXPECT_EQ(CellChars(notice, 16, 26, 51), "   First node,Bonehead!   ");
    for (int column = 27; column <= 50; ++column) EXPECT_EQ(CellAttr(notice, column, 16), 0x1E) << column;
    EXPECT_EQ(RowChars(16, 10, 69), std::string(60, ' '));
    EXPECT_EQ(RowAttrs(16, 10, 69), Attrs(60, 0x70));
}

TEST_F(NodeBrowserTest, OneRecordFileHasBothNotices) {
    WriteNodes({Caller("only")});
    Keys.Type("npq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Keys.Sleeps, Waits({Press, {950}, Press, {900}, {200}}));
}

TEST_F(NodeBrowserTest, IdleNodesShowTheWaitingNotice) {
    WriteNodes({Caller("one"), NodeRecord{}});
    Keys.Type("nq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(RowChars(10, 25, 69), std::string(8, ' ') + "** Waiting For Call **" + std::string(15, ' '));
    EXPECT_EQ(RowChars(8, 25, 69), std::string(45, ' '));
}

TEST_F(NodeBrowserTest, EveryKeyReadsTheRecordAfresh) {
    WriteNodes({Caller("before")});
    Keys.BeforeKey = [this](int key) {
        if (key == 0) WriteNodes({Caller("after")});
    };
    Keys.Type("xq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NameShown(), "after           ");
}

TEST_F(NodeBrowserTest, NextStopsAtNode256OfALongerFile) {
    std::vector<NodeRecord> nodes(300, Caller("caller"));
    nodes[255].Name = "the 256th";
    WriteNodes(nodes);
    Keys.Type(std::string(256, 'n') + "q");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "256");
    EXPECT_EQ(NameShown(), "the 256th       ");
    ASSERT_GE(Keys.Sleeps.size(), 4u);
    EXPECT_EQ(std::vector<int>(Keys.Sleeps.end() - 4, Keys.Sleeps.end()), Waits({Press, {950}, {200}}));
}

TEST_F(NodeBrowserTest, ShortReadsEndTheRunWithCode100) {
    struct Case {
        const char* What;
        std::string Bytes;
        const char* Typed;
    };
    std::string one = EncodeUserOnFile({Caller("one")});
    const Case cases[] = {
        {"empty file", "", ""},
        {"part of a record", one.substr(0, 100), ""},
        {"incomplete last record", one + one.substr(0, 100), "n"},
    };
    for (const Case& c : cases) {
        Bbs.Write("USERON.BBS", c.Bytes);
        Keys.Type(c.Typed);
        EXPECT_EQ(Run(), 100) << c.What;
        EXPECT_EQ(RowChars(4, 28, 46), "QUILLOMATIC ver 2.0") << c.What;  // drawn before the read
        RunExitRoutines();
    }
}

TEST_F(NodeBrowserTest, AFileThatShrinksMeanwhileEndsTheRunWithCode100) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.BeforeKey = [this](int key) {
        if (key == 1) Bbs.Write("USERON.BBS", EncodeUserOnFile({Caller("one")}));
    };
    Keys.Type("nxq");
    std::size_t open_before = OpenFiles();
    EXPECT_EQ(Run(), 100);
    EXPECT_EQ(NodeShown(), "2  ");
    EXPECT_EQ(OpenFiles(), open_before);  // the status file is closed on the way out
}

TEST_F(NodeBrowserTest, MissingStatusFileEndsTheRunWithCode1AndTheMessage) {
    const std::string dirs[] = {Bbs.Path.string(), Bbs.File("no/such/dir")};
    for (const std::string& dir : dirs) {
        ::setenv("RA", dir.c_str(), 1);
        std::string path = dir + "/USERON.BBS";
        try {
            RunNodeMonitor(Editor);
            ADD_FAILURE() << "no halt";
        } catch (const RunHalted& halted) {
            EXPECT_EQ(halted.Code, 1);
            EXPECT_EQ(halted.Report, std::vector<std::string>{"Problem opening " + path});
        }
        std::string message = "Problem opening " + path;
        EXPECT_EQ(RowChars(1, 1, static_cast<int>(message.size())), message);
        EXPECT_EQ(RowAttrs(1, 1, static_cast<int>(message.size())), Attrs(message.size(), 0x07));
        EXPECT_EQ(WhereX(), 1);
        EXPECT_EQ(WhereY(), 2);
        EXPECT_EQ(RowChars(4, 28, 46), std::string(19, ' '));  // no main screen
        RunExitRoutines();
    }
}

TEST_F(NodeBrowserTest, ADirectoryInPlaceOfTheFileCannotBeOpened) {
    std::filesystem::create_directory(Bbs.Path / "USERON.BBS");
    EXPECT_EQ(Run(), 1);
}

TEST_F(NodeBrowserTest, PathBytesShowAsGlyphsOnTheScreen) {
    std::string dir = Bbs.File("odd\rname\x07");
    ::setenv("RA", dir.c_str(), 1);
    try {
        RunNodeMonitor(Editor);
        ADD_FAILURE() << "no halt";
    } catch (const RunHalted& halted) {
        // WriteReport makes the controls plain for the terminal.
        EXPECT_EQ(halted.Report, std::vector<std::string>{"Problem opening " + dir + "/USERON.BBS"});
    }
    std::string message = "Problem opening " + dir + "/USERON.BBS";
    std::string shown;
    for (std::size_t i = 0; i < message.size(); ++i) shown.push_back(static_cast<char>(Screen()[2 * i]));
    EXPECT_EQ(shown, message);
    EXPECT_EQ(Keys.Bells, 0);
}

TEST(UserOnPathTest, FollowsRaWithOneSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/USERON.BBS"},
        {"", "/USERON.BBS"},
        {"/srv/bbs", "/srv/bbs/USERON.BBS"},
        {"/srv/bbs/", "/srv/bbs/USERON.BBS"},
        {"bbs", "bbs/USERON.BBS"},
    };
    for (const auto& [ra, path] : cases) {
        if (ra == nullptr)
            ::unsetenv("RA");
        else
            ::setenv("RA", ra, 1);
        EXPECT_EQ(FindUserOnPath(), path) << (ra ? ra : "unset");
    }
    ::unsetenv("RA");
}

}  // namespace

}  // namespace quill
