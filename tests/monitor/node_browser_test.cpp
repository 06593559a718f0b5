// The node browser end to end on the in-memory console: start-up, the
// keys, the notices at both ends and the failures, on real fixture files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs/board_watch.h"
#include "bbs/node_record.h"
#include "bbs/status_file.h"
#include "common/keys.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "editor/edit_window.h"
#include "monitor/monitor_fixture.h"
#include "monitor/node_browser.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "support/bbs_files.h"
#include "support/console_fixture.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// Keeps a copy of the screen at every delay, and lets a test act just
// before a scripted key is handed out (to change the file meanwhile).
struct WatchingBackend : MemoryBackend {
    using MemoryBackend::MemoryBackend;
    std::vector<ScreenBuffer> AtSleep;
    std::function<void(int)> BeforeKey;
    int KeysGiven = 0;

    void Sleep(int ms) override {
        AtSleep.push_back(Screen());
        MemoryBackend::Sleep(ms);
    }
    std::optional<InputEvent> PollInput() override {
        std::optional<InputEvent> key = MemoryBackend::PollInput();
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

class NodeBrowserTest : public MonitorTest<WatchingBackend> {
protected:
    int Run() { return RunMonitor(); }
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

// A press of the left button on a button's face or shadows acts as its
// key, with the same press and release; elsewhere, with another button or
// a release alone nothing happens but the refresh.
TEST_F(NodeBrowserTest, AClickOnAButtonActsAsItsKey) {
    using A = MouseEvent::Action;
    struct Click {
        int Column, Row, Button = 1;
        A What = A::Press;
    };
    struct Case {
        const char* What;
        std::vector<Click> Clicks;
        const char* Node;
        std::vector<int> Sleeps;
    };
    const Case cases[] = {
        {"Next's face, at its first and last cell", {{12, 18}, {18, 18}}, "3  ", Waits({Press, Press})},
        {"Next's shadows", {{19, 18}, {13, 19}}, "3  ", Waits({Press, Press})},
        {"Previous after Next", {{14, 18}, {30, 18}}, "1  ", Waits({Press, Press})},
        {"beside the buttons", {{11, 18}, {20, 18}, {14, 17}, {14, 20}, {40, 8}}, "1  ", {}},
        {"the right button", {{14, 18, 3}}, "1  ", {}},
        {"a release alone", {{14, 18, 1, A::Release}}, "1  ", {}},
        {"the wheel", {{14, 18, 0, A::WheelDown}}, "1  ", {}},
    };
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Keys.Sleeps.clear();
        for (const Click& click : c.Clicks) {
            Keys.Mouse({click.What, click.Button, click.Column, click.Row});
            if (click.What == A::Press) Keys.Mouse({A::Release, click.Button, click.Column, click.Row});
        }
        Keys.Mouse({A::Press, 1, 61, 18});  // Quit: its release comes after the end
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(NodeShown(), c.Node);
        EXPECT_EQ(Keys.Sleeps, Waits({c.Sleeps, {200}}));
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

// F1 and ? show the browser's keys from its table; the key that closes
// the window does nothing else.
TEST_F(NodeBrowserTest, F1AndQuestionMarkShowItsKeys) {
    WriteNodes({Caller("one"), Caller("two")});
    for (const bool f1 : {true, false}) {
        if (f1)
            Keys.Extended(Scan::F1);
        else
            Keys.Type("?");
        std::vector<std::string> rows;
        Keys.During([&] {
            for (int row = 1; row <= 25; ++row) rows.push_back(RowChars(row));
        });
        Keys.Type("n");  // closes the window only
        Keys.Type("q");
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(MissingFromKeyWindow(rows, " Browser Keys ", BrowserKeys()), "");
        EXPECT_EQ(NodeShown(), "1  ");
    }
}

// A terminal taller than the screen shows the hint under it in its margin;
// one just as tall has no room, and the editor has none either.
TEST_F(NodeBrowserTest, ATallerTerminalShowsTheHintUnderTheScreen) {
    WriteNodes({Caller("one")});
    const std::string hint = "L: all nodes  H: history  F1: keys";
    struct Case {
        int Columns, Rows;
        bool Shown;
    };
    for (Case c : {Case{80, 25, false}, Case{100, 25, false}, Case{80, 26, true}, Case{120, 40, true}}) {
        SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
        Keys.Display = {c.Columns, c.Rows};
        StartConsole(Keys);
        std::string browser, editor;
        const int row = (c.Rows - 25) / 2 + 26, left = (c.Columns - 80) / 2;
        Keys.During([&] { browser = row <= c.Rows ? ShownChars(Keys, row, left + 24, left + 57) : ""; });
        Keys.Type("s");
        Keys.During([&] { editor = row <= c.Rows ? ShownChars(Keys, row, left + 24, left + 57) : ""; });
        Keys.Type("\x1b\x1bq");
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(browser == hint, c.Shown) << browser;
        EXPECT_NE(editor, hint);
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

// A file without one whole record cannot be shown at all: the start ends
// with 100, the main screen drawn before, as the first read always had it.
TEST_F(NodeBrowserTest, AFileWithoutAWholeRecordEndsTheStartWithCode100) {
    const std::string one = EncodeUserOnFile({Caller("one")});
    for (const std::string& bytes : {std::string(), one.substr(0, 100)}) {
        Bbs.Write("USERON.BBS", bytes);
        EXPECT_EQ(Run(), 100) << bytes.size();
        EXPECT_EQ(RowChars(4, 28, 46), "QUILLOMATIC ver 2.0") << bytes.size();
        RunExitRoutines();
    }
}

// Once the screen is up no key ends the run: Next stops at the last whole
// record, and a node the file no longer holds says so on its panel, the
// node number staying; the file closed on the way out.
TEST_F(NodeBrowserTest, KeysActOnTheRecordsTheFileHoldsWhole) {
    const std::string one = EncodeUserOnFile({Caller("one")});
    Bbs.Write("USERON.BBS", one + one.substr(0, 100));
    std::string next, gone;
    Keys.Type("n");
    Keys.During([&] { next = NodeShown() + "|" + NameShown(); });
    // A file of another size counts once a second read agrees with it.
    Keys.During([this] { WriteNodes({Caller("one"), Caller("two")}); });
    Keys.Pause(3);
    Keys.Type("n");
    Keys.During([this] { WriteNodes({Caller("one")}); });
    Keys.Pause(3);
    Keys.Type("x");
    Keys.During([&] { gone = NodeShown() + "|" + RowChars(10, 25, 69) + "|" + RowChars(8, 25, 69); });
    Keys.Type("q");
    const std::size_t open_before = OpenFiles();
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(next, "1  |one             ");
    EXPECT_EQ(gone, "2  |" + std::string(8, ' ') + "** Not In USERON.BBS **" + std::string(14, ' ') + "|" +
                        std::string(45, ' '));
    EXPECT_EQ(OpenFiles(), open_before);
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
        EnvironmentScope environment({{"RA", ra ? std::optional<std::string>(ra) : std::nullopt}});
        EXPECT_EQ(FindStatusFile().Path, path) << (ra ? ra : "unset");
    }
}

// A DOS BBS on a Linux disk: RA in DOS form, the drive mapped to a
// directory whose names are in lower case.
TEST_F(NodeBrowserTest, ADosRaOnAMappedDriveFindsTheFileInAnyCase) {
    TempDir drive;
    std::filesystem::create_directory(drive.Path / "ra");
    drive.Write("ra/useron.bbs", EncodeUserOnFile({Caller("on drive C")}));
    EnvironmentScope dos({{"RA", "C:\\RA"}, {"QUILLO_DRIVE_C", drive.Path.string()}});
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NameShown(), "on drive C      ");
}

// A path that cannot even be tried says why on a line of its own.
TEST_F(NodeBrowserTest, AnUnmappedDriveOrAPathTooLongIsNamedWithItsReason) {
    const std::string fits = Bbs.Path.string() + "/" + std::string(255 - Bbs.Path.string().size() - 12, 'x');
    const std::string over = fits + "x";
    std::filesystem::create_directory(fits);
    std::filesystem::create_directory(over);
    WriteNodes({Caller("one")});
    std::filesystem::copy_file(Bbs.Path / "USERON.BBS", fits + "/USERON.BBS");
    std::filesystem::copy_file(Bbs.Path / "USERON.BBS", over + "/USERON.BBS");
    struct Case {
        std::string Ra;
        int Code;
        std::vector<std::string> Report;
    };
    const Case cases[] = {
        {"C:\\RA", 1, {"Problem opening C:\\RA\\USERON.BBS", "Set QUILLO_DRIVE_C to the directory of drive C:"}},
        {"d:\\bbs\\", 1, {"Problem opening d:\\bbs\\USERON.BBS", "Set QUILLO_DRIVE_D to the directory of drive D:"}},
        // Cut to 255 characters it would name another file: refused.
        {over, 1, {"Problem opening " + over + "/USERON.BBS", "path longer than 255 characters"}},
        {fits, -1, {}},
    };
    EnvironmentScope unmapped({{"QUILLO_DRIVE_C", std::nullopt}, {"QUILLO_DRIVE_D", std::nullopt}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ra.substr(0, 20));
        EnvironmentScope ra({{"RA", c.Ra}});
        if (c.Code == -1) Keys.Type("q");
        try {
            RunNodeMonitor(Editor);
            EXPECT_EQ(c.Code, -1);
        } catch (const RunHalted& halted) {
            EXPECT_EQ(halted.Code, c.Code);
            EXPECT_EQ(halted.Report, c.Report);
            // On the screen too, after the first line and its wraps.
            const int row = 1 + static_cast<int>(c.Report[0].size() + ScreenCols - 1) / ScreenCols;
            EXPECT_EQ(RowChars(row, 1, static_cast<int>(c.Report[1].size())), c.Report[1]);
        }
        RunExitRoutines();
    }
}

// While the browser waits for a key it follows the file by itself.
class LiveBrowserTest : public NodeBrowserTest, public ::testing::WithParamInterface<FileWatch::Mode> {
protected:
    int RunLive() { return RunMonitor(GetParam()); }
    // What the screen shows at the next wait, after the steps before.
    void Look(std::string& name) {
        Keys.During([&name] { name = RowChars(8, 30, 45); });
    }
};

TEST_P(LiveBrowserTest, AChangedRecordIsShownWithoutAKey) {
    WriteNodes({Caller("before"), Caller("two")});
    std::string in_place, renamed, after_rename;
    WhileWaiting([this] { WriteInPlace(1, Caller("written in place")); });
    Look(in_place);
    WhileWaiting([this] { RenameOver({Caller("renamed over it"), Caller("two")}); });
    // A change within a frame of the last read is read once the frame is
    // over.
    Keys.Pause();
    Look(renamed);
    // The new file is the one read from now on.
    WhileWaiting([this] { WriteInPlace(1, Caller("in the new file")); });
    Keys.Pause();
    Look(after_rename);
    std::int64_t shown_at = 0;
    Keys.During([this, &shown_at] { shown_at = Keys.Now; });
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_EQ(in_place, "written in place");
    EXPECT_EQ(renamed, "renamed over it ");
    EXPECT_EQ(after_rename, "in the new file ");
    EXPECT_EQ(NameShown(), "in the new file ");
    // Polling checks once a second; inotify waits without a timeout but for
    // the frames after a change.
    if (GetParam() == FileWatch::Mode::Poll)
        EXPECT_GE(Keys.Now, 3000);
    else
        EXPECT_LE(shown_at, 2 * BoardPace::FrameMs);
}

// A change that leaves the record on show as it was draws nothing: a mark
// put on the panel stays.
TEST_P(LiveBrowserTest, AnUnchangedRecordIsNotDrawnAgain) {
    WriteNodes({Caller("one"), Caller("two")});
    const int mark = CellOffset(30, 8);
    Keys.During([mark] { Screen()[mark] = '#'; });
    WhileWaiting([this] { WriteInPlace(2, Caller("another node")); });
    WhileWaiting([this] { WriteNodes({Caller("one"), Caller("two")}); });
    WhileWaiting([this] { RenameOver({Caller("one"), Caller("two")}); });
    std::string shown;
    Look(shown);
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_EQ(shown, "#ne             ");
}

// The file shrinks for good below the record on show: the panel says at
// once that the node is not in it, with no key; a node shown again once
// the file holds it.
TEST_P(LiveBrowserTest, ANodeTheFileNoLongerHoldsSaysSoWithoutAKey) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.Type("n");
    WhileWaiting([this] { WriteNodes({Caller("one")}); });
    Keys.Pause(3);
    std::string gone, back;
    Keys.During([&] { gone = NodeShown() + "|" + RowChars(10, 33, 55); });
    WhileWaiting([this] { WriteNodes({Caller("one"), Caller("two again")}); });
    Keys.Pause(3);
    Keys.During([&] { back = NodeShown() + "|" + NameShown(); });
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_EQ(gone, "2  |** Not In USERON.BBS **");
    EXPECT_EQ(back, "2  |two again       ");
}

// A record cut short for a moment at a key: the key acts on the record as
// it was last read whole, and the panel follows the file once it is whole
// again.
TEST_P(LiveBrowserTest, ARecordCutShortAtAKeyKeepsTheLastGoodOne) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.Type("n");
    Keys.During([this] { Bbs.Write("USERON.BBS", EncodeUserOnFile({Caller("one"), Caller("two")}).substr(0, 300)); });
    Keys.Type("x");
    std::string at_key;
    Keys.During([&] { at_key = NodeShown() + "|" + NameShown(); });
    WhileWaiting([this] { WriteNodes({Caller("one"), Caller("two again")}); });
    Keys.Pause(3);
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_EQ(at_key, "2  |two             ");
    EXPECT_EQ(NameShown(), "two again       ");
}

// A FIFO renamed over the file is no file of records: the last good screen
// stays, the notice row says what is wrong, and a good file in its place
// is shown again.
TEST_P(LiveBrowserTest, AReplacementThatCannotBeReadIsToldUntilItIsRight) {
    WriteNodes({Caller("one")});
    Keys.During([this] {
        ASSERT_EQ(::mkfifo(Bbs.File("fifo").c_str(), 0600), 0);
        std::filesystem::rename(Bbs.Path / "fifo", Bbs.Path / "USERON.BBS");
    });
    std::string told, after;
    Keys.Pause(40);
    Keys.During([&told] { told = RowChars(17, 10, 60); });
    Keys.During([this] { RenameOver({Caller("right again")}); });
    Keys.Pause(3);
    Keys.During([&after] { after = RowChars(17, 10, 60) + "|" + RowChars(8, 30, 45); });
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_NE(told.find("USERON.BBS not a regular file"), std::string::npos) << told;
    EXPECT_EQ(after, std::string(51, ' ') + "|right again     ");
}

// The editor has the screen meanwhile: the panel under it is not drawn,
// and once the editor is left the record is shown as it now is.
TEST_P(LiveBrowserTest, LiveUpdatesPauseWhileTheEditorIsOpen) {
    WriteNodes({Caller("before")});
    Keys.Type("s3\r");
    WhileWaiting([this] { WriteInPlace(1, Caller("while editing")); });
    Keys.Pause();
    std::string under_editor;
    Look(under_editor);
    Keys.Type("\x1b");
    Keys.Type("q");
    EXPECT_EQ(RunLive(), -1);
    EXPECT_EQ(under_editor.find("while editing"), std::string::npos) << under_editor;
    EXPECT_EQ(NameShown(), "while editing   ");
}

INSTANTIATE_TEST_SUITE_P(Watches, LiveBrowserTest, ::testing::Values(FileWatch::Mode::Auto, FileWatch::Mode::Poll),
                         [](const ::testing::TestParamInfo<FileWatch::Mode>& info) {
                             return info.param == FileWatch::Mode::Auto ? "Inotify" : "Polling";
                         });

}  // namespace

}  // namespace quill
