// The node monitor end to end: the real program on a fixture BBS in a
// pseudo-terminal under libvterm.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "e2e/quillomatic_run.h"

namespace quill {

namespace {

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 1, "", 1843};
const NodeRecord Idle{};
const NodeRecord Grace{"Grace Hopper", "Amazing Grace", 2400, "Arlington, VA", 255, 0, "Debugging the Mark II", 1947};

const std::string EmptyFrameRow = "        │                                                            │";

struct MonitorTest : ::testing::Test {
    TempDir Bbs;

    std::unique_ptr<TerminalSession> Start(const std::vector<NodeRecord>& nodes) {
        Bbs.Write("USERON.BBS", EncodeUserOnFile(nodes));
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"});
        EXPECT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0")) << s->RowText(4);
        EXPECT_TRUE(s->WaitForText("Node: 1")) << s->RowText(6);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }

    std::string UserOnPath() const { return Bbs.File("USERON.BBS"); }
};

// Nodes 1 to 9 here: the number and the blanks after it.
void ExpectNodeShown(const TerminalSession& s, int node) {
    EXPECT_EQ(CellsAt(s, 12, 6, 9), U"Node: " + std::u32string(1, U'0' + node) + U"  ");
}

TEST_F(MonitorTest, ShowsNodeOneInTheMainScreensColours) {
    auto s = Start({Ada, Idle, Grace});

    EXPECT_EQ(CellsAt(*s, 9, 3, 3), U"┌──");
    EXPECT_EQ(CellsAt(*s, 68, 3, 3), U"──┐");
    EXPECT_EQ(CellsAt(*s, 28, 4, 19), U"QUILLOMATIC ver 2.0");
    EXPECT_EQ(CellsAt(*s, 12, 6, 7), U"Node: 1");
    EXPECT_EQ(CellsAt(*s, 35, 6, 16), U"↓ Who's Online ↓");
    struct Value {
        int Row;
        std::u32string Label, Shown;
    };
    const Value values[] = {
        {8, U"Name........ ", U"Ada Lovelace"}, {9, U"Handle...... ", U"Countess"},
        {10, U"Baud........ ", U"9600 bps"},    {11, U"Location.... ", U"London"},
        {12, U"# Calls..... ", U"1843"},        {13, U"Status...... ", U"Reading/posting messages"},
        {14, U"Wants Chat.. ", U"Yes"},
    };
    for (const Value& v : values) {
        EXPECT_EQ(CellsAt(*s, 11, v.Row, 13), v.Label);
        EXPECT_EQ(CellsAt(*s, 30, v.Row, static_cast<int>(v.Shown.size()) + 1), v.Shown + U" ");
        ExpectAttrRun(*s, 11, 23, v.Row, 0x79);
        ExpectAttrRun(*s, 30, 30 + static_cast<int>(v.Shown.size()) - 1, v.Row, 0x70);
    }
    EXPECT_EQ(CellsAt(*s, 9, 18, 62), U"│   Next  ▄      Previous ▄     Send Message ▄     Quit  ▄   │");
    EXPECT_EQ(CellsAt(*s, 9, 19, 62), U"│   ▀▀▀▀▀▀▀      ▀▀▀▀▀▀▀▀▀▀      ▀▀▀▀▀▀▀▀▀▀▀▀▀      ▀▀▀▀▀▀   │");
    EXPECT_EQ(CellsAt(*s, 9, 20, 3), U"└──");

    // Outside the frame: black.
    ExpectAttrRun(*s, 1, 80, 1, 0x07);
    ExpectAttrRun(*s, 1, 8, 10, 0x0F);
    ExpectAttrRun(*s, 71, 80, 10, 0x07);
    // The frame: black on light grey, its right side and bottom white, the
    // bottom-left corner dark grey.
    ExpectAttrRun(*s, 9, 69, 3, 0x70);
    ExpectAttr(*s, 70, 3, 0x7F);
    ExpectAttr(*s, 9, 12, 0x70);
    ExpectAttr(*s, 24, 12, 0x70);
    ExpectAttr(*s, 70, 12, 0x7F);
    ExpectAttr(*s, 9, 20, 0x78);
    ExpectAttrRun(*s, 10, 70, 20, 0x7F);
    // The title red on light grey, its trailing blanks too.
    ExpectAttrRun(*s, 28, 69, 4, 0x74);
    // "Node:" blue, the number light green, the arrows and heading yellow.
    ExpectAttrRun(*s, 12, 16, 6, 0x71);
    ExpectAttr(*s, 18, 6, 0x7A);
    ExpectAttrRun(*s, 35, 50, 6, 0x7E);
    // Button faces on green: the hot letter yellow, the rest dark grey; the
    // shadows dark grey on light grey.
    const struct {
        int Hot, RestFirst, RestLast, Shadow;
    } buttons[] = {{13, 14, 18, 19}, {26, 27, 34, 35}, {41, 42, 53, 54}, {60, 61, 65, 66}};
    for (const auto& b : buttons) {
        ExpectAttr(*s, b.Hot, 18, 0x2E);
        ExpectAttrRun(*s, b.RestFirst, b.RestLast, 18, 0x28);
        ExpectAttr(*s, b.Shadow, 18, 0x78);
    }
    ExpectAttrRun(*s, 13, 19, 19, 0x78);
    // The monitor shows no cursor.
    EXPECT_FALSE(s->CursorVisible());
}

TEST_F(MonitorTest, NextAndPreviousMoveThePanelAndStopAtBothEnds) {
    auto s = Start({Ada, Idle, Grace});

    s->Send("N");
    ASSERT_TRUE(s->WaitForRow(10, "        │ Baud........ │        ** Waiting For Call **")) << s->RowText(10);
    ExpectNodeShown(*s, 2);
    EXPECT_EQ(CellsAt(*s, 25, 8, 45), std::u32string(45, U' '));
    ExpectAttrRun(*s, 33, 35, 10, 0x7C);
    ExpectAttrRun(*s, 36, 51, 10, 0x74);
    ExpectAttrRun(*s, 52, 54, 10, 0x7C);

    s->Send(" ");  // space is Next too
    ASSERT_TRUE(s->WaitForText("Grace Hopper")) << s->RowText(8);
    s->WaitQuiet();
    ExpectNodeShown(*s, 3);
    EXPECT_EQ(CellsAt(*s, 30, 10, 33), U"2400 bps" + std::u32string(25, U' '));
    EXPECT_EQ(CellsAt(*s, 30, 13, 22), U"Debugging the Mark II ");
    EXPECT_EQ(CellsAt(*s, 30, 14, 4), U"No  ");

    // Past the last node: the notice on row 16, yellow on blue, then the
    // row is plain again and node 3 stays.
    s->Send("N");
    ASSERT_TRUE(s->WaitForText("Last Active Node!")) << s->RowText(16);
    EXPECT_EQ(CellsAt(*s, 27, 16, 22), U"  Last Active Node!   ");
    ExpectAttrRun(*s, 27, 48, 16, 0x1E);
    ASSERT_TRUE(s->WaitForRow(16, EmptyFrameRow)) << s->RowText(16);
    ExpectAttrRun(*s, 10, 69, 16, 0x70);
    s->WaitQuiet();
    ExpectNodeShown(*s, 3);
    EXPECT_EQ(CellsAt(*s, 30, 8, 12), U"Grace Hopper");

    s->Send("p");  // lower case as upper
    ASSERT_TRUE(s->WaitForText("** Waiting For Call **")) << s->RowText(10);
    ExpectNodeShown(*s, 2);
    s->Send("P");
    ASSERT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
    s->WaitQuiet();
    ExpectNodeShown(*s, 1);
    // A shorter value leaves nothing of the longer one behind.
    EXPECT_EQ(CellsAt(*s, 30, 14, 4), U"Yes ");
    EXPECT_EQ(CellsAt(*s, 30, 10, 33), U"9600 bps" + std::u32string(25, U' '));

    s->Send("P");
    ASSERT_TRUE(s->WaitForText("First node,Bonehead!")) << s->RowText(16);
    EXPECT_EQ(CellsAt(*s, 27, 16, 24), U"  First node,Bonehead!  ");
    ExpectAttrRun(*s, 27, 50, 16, 0x1E);
    ASSERT_TRUE(s->WaitForRow(16, EmptyFrameRow)) << s->RowText(16);
    s->WaitQuiet();
    ExpectNodeShown(*s, 1);
}

TEST_F(MonitorTest, QuitEndsWithCodeZeroAndTheTerminalRestored) {
    auto s = Start({Ada});
    EXPECT_TRUE(s->AltScreen());
    EXPECT_FALSE(s->Cooked());
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

TEST_F(MonitorTest, EscQuitsToo) {
    auto s = Start({Ada});
    s->Send("\033");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

// xterm's SGR mouse report of a left click: the press and the release.
std::string SgrClick(int column, int row) {
    const std::string at = std::to_string(column) + ";" + std::to_string(row);
    return "\033[<0;" + at + "M\033[<0;" + at + "m";
}

// A click on a button acts as its key, the button moving as for the key;
// in a larger terminal the cells are those of the screen in its middle.
TEST_F(MonitorTest, ClicksOnTheButtonsActAsTheirKeys) {
    struct Size {
        int Rows, Columns;
    };
    for (Size size : {Size{25, 80}, Size{31, 100}}) {
        SCOPED_TRACE(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
        Bbs.Write("USERON.BBS", EncodeUserOnFile({Ada, Idle, Grace}));
        TerminalSession s({QUILLOMATIC}, {"TERM=xterm-256color", "ESCDELAY=25", "RA=" + Bbs.Path.string()},
                          size.Rows, size.Columns);
        const int left = (size.Columns - 80) / 2, top = (size.Rows - 25) / 2;
        ASSERT_TRUE(s.WaitForText("Ada Lovelace"));
        EXPECT_NE(s.Output().find("\033[?1006;1000h"), std::string::npos);
        s.Send(SgrClick(left + 14, top + 18));  // Next
        ASSERT_TRUE(s.WaitForText("Node: 2")) << s.RowText(top + 6);
        s.Send(SgrClick(left + 14, top + 18));
        ASSERT_TRUE(s.WaitForText("Node: 3")) << s.RowText(top + 6);
        s.Send(SgrClick(left + 30, top + 19));  // Previous, on its shadow
        ASSERT_TRUE(s.WaitForText("Node: 2")) << s.RowText(top + 6);
        s.Send(SgrClick(left + 2, top + 18));  // in the margin beside the frame: nothing
        s.Send(SgrClick(left + 45, top + 18));  // Send Message
        ASSERT_TRUE(s.WaitForText(" Send To Node ")) << s.RowText(top + 16);
        s.Send("\033\033");
        ASSERT_TRUE(s.WaitForText("** Waiting For Call **")) << s.RowText(top + 10);
        s.WaitQuiet();
        s.Send(SgrClick(left + 62, top + 18));  // Quit
        EXPECT_EQ(s.WaitExit(), 0);
        ExpectTerminalRestored(s);
        EXPECT_NE(s.Output().rfind("\033[?1006;1000l"), std::string::npos);
    }
}

// Told to leave the mouse alone, the program does not ask for it, and a
// report that comes all the same is no key.
TEST_F(MonitorTest, NoMouseLeavesItToTheTerminal) {
    Bbs.Write("USERON.BBS", EncodeUserOnFile({Ada, Grace}));
    for (const auto& [settings, args] : {std::pair<std::vector<std::string>, std::vector<std::string>>{{}, {"--no-mouse"}},
                                         {{"QUILLO_MOUSE=0"}, {}}}) {
        std::vector<std::string> env = settings;
        env.push_back("TERM=xterm-256color");
        auto s = StartQuillomatic(Bbs, env, args);
        ASSERT_TRUE(s->WaitForText("Ada Lovelace"));
        s->Send(SgrClick(14, 18));
        s->Send("x");  // a refresh: the click, were it one, has been taken before it
        s->WaitQuiet();
        EXPECT_TRUE(s->WaitForText("Node: 1")) << s->RowText(6);
        EXPECT_EQ(s->Output().find("\033[?1006;1000h"), std::string::npos);
        EXPECT_EQ(s->Output().find("1000h"), std::string::npos);
        s->Send("q");
        EXPECT_EQ(s->WaitExit(), 0);
    }
}

// A terminal whose description does not tell is asked; once it answers
// that it knows the SGR form, the mouse is on.
TEST_F(MonitorTest, ATerminalThatAnswersForTheMouseGetsIt) {
    Bbs.Write("USERON.BBS", EncodeUserOnFile({Ada, Grace}));
    auto s = StartQuillomatic(Bbs, {"TERM=vt220"});
    ASSERT_TRUE(s->WaitForText("Ada Lovelace"));
    EXPECT_NE(s->Output().find("\033[?1006$p"), std::string::npos);
    ASSERT_TRUE(s->WaitUntil([&] { return s->Output().find("\033[?1000h\033[?1006h") != std::string::npos; }));
    s->Send(SgrClick(14, 18));
    ASSERT_TRUE(s->WaitForText("Node: 2")) << s->RowText(6);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// The Linux console has no screen of the shell's to go back to: the last
// screen is cleared and the cursor left at the top, for the shell's prompt.
TEST_F(MonitorTest, QuitOnATerminalWithoutItsOwnScreenLeavesItClear) {
    Bbs.Write("USERON.BBS", EncodeUserOnFile({Ada}));
    auto s = StartQuillomatic(Bbs, {"TERM=linux"});
    ASSERT_TRUE(s->WaitForText("Ada Lovelace"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(s->RowText(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(s->CursorRow(), 1);
    EXPECT_EQ(s->CursorColumn(), 1);
    ExpectTerminalRestored(*s);
}

// The BBS writes the file while the monitor shows it: any key, one that
// does nothing included, shows the record as it now is.
TEST_F(MonitorTest, AnyKeyShowsTheRecordAsTheBbsLastWroteIt) {
    auto s = Start({Ada, Grace});
    NodeRecord bob{"Bob", "B", 300, "Leeds", 0, 0, "", 7};
    Bbs.Write("USERON.BBS", EncodeUserOnFile({bob, Grace}));
    s->Send("x");
    ASSERT_TRUE(s->WaitForRow(8, "        │ Name........ │     Bob ")) << s->RowText(8);
    s->WaitQuiet();
    ExpectNodeShown(*s, 1);
    EXPECT_EQ(CellsAt(*s, 30, 8, 40), U"Bob" + std::u32string(37, U' '));
    EXPECT_EQ(CellsAt(*s, 30, 11, 40), U"Leeds" + std::u32string(35, U' '));
    EXPECT_EQ(CellsAt(*s, 30, 13, 40), U"Browsing in Menus" + std::u32string(23, U' '));
    EXPECT_EQ(CellsAt(*s, 30, 14, 4), U"No  ");
}

// A caller's texts are bytes from a file: a terminal command in them is
// shown as its glyphs and never sent to the terminal.
TEST_F(MonitorTest, ControlBytesInTheFileShowAsGlyphs) {
    NodeRecord evil{"Evil\x1B]0;pwned\x07", "Two\r\nLines", 1200, "Bell\x07\x1B[5n", 1, 0, "", 3};
    auto s = Start({evil});
    auto glyphs = [](std::string_view bytes) {
        std::u32string shown;
        for (char ch : bytes) shown += Cp437Glyph(static_cast<std::uint8_t>(ch));
        return shown;
    };
    EXPECT_EQ(CellsAt(*s, 30, 8, 14), glyphs("Evil\x1B]0;pwned\x07"));
    EXPECT_EQ(CellsAt(*s, 30, 9, 10), glyphs("Two\r\nLines"));
    EXPECT_EQ(CellsAt(*s, 30, 11, 9), glyphs("Bell\x07\x1B[5n"));
    EXPECT_EQ(CellsAt(*s, 30, 10, 8), U"1200 bps");
    EXPECT_EQ(s->Output().find("\x1B]0;pwned"), std::string::npos);
    EXPECT_EQ(s->Output().find("\x1B[5n"), std::string::npos);
    EXPECT_EQ(CellsAt(*s, 9, 20, 3), U"└──");
}

// The message stays on the shell's screen after the program has left its
// own; RA with or without a final slash names the same file.
TEST_F(MonitorTest, MissingStatusFileIsReportedWithCodeOne) {
    for (const std::string& ra : {Bbs.Path.string(), Bbs.Path.string() + "/"}) {
        SCOPED_TRACE("RA=" + ra);
        TerminalSession s({QUILLOMATIC}, {"TERM=xterm-256color", "RA=" + ra});
        EXPECT_EQ(s.WaitExit(), 1);
        ExpectTerminalRestored(s);
        EXPECT_TRUE(s.WaitForRow(1, "Problem opening " + UserOnPath() + " ", 0)) << s.RowText(1);
    }
}

// Once the terminal is the shell's, the report names the path with every
// control in it (C0, DEL, C1 as UTF-8 and alone) as '?'.
TEST_F(MonitorTest, TheReportAfterTheScreenCarriesNoControl) {
    const std::string ra = Bbs.File("x\x1b[2J\xC2\x9B" "5n\x9D\x7F");
    TerminalSession s({QUILLOMATIC}, {"TERM=xterm-256color", "RA=" + ra});
    EXPECT_EQ(s.WaitExit(), 1);
    ExpectTerminalRestored(s);
    EXPECT_NE(s.Output().find("Problem opening " + Bbs.File("x?[2J?5n??") + "/USERON.BBS\r\n"), std::string::npos)
        << s.Output();
    EXPECT_EQ(s.Output().find("\xC2\x9B"), std::string::npos);
}

TEST_F(MonitorTest, EmptyStatusFileEndsWithCodeHundred) {
    Bbs.Write("USERON.BBS", "");
    TerminalSession s({QUILLOMATIC}, {"TERM=xterm-256color", "RA=" + Bbs.Path.string()});
    EXPECT_EQ(s.WaitExit(), 100);
    ExpectTerminalRestored(s);
    std::string report = s.RowText(1);
    EXPECT_NE(report.find("100"), std::string::npos) << report;
    EXPECT_NE(report.find(UserOnPath()), std::string::npos) << report;
    EXPECT_EQ(s.RowText(2).find_first_not_of(' '), std::string::npos) << "one line: " << s.RowText(2);
}

// A last record cut short: Next stays on the last whole one, and the
// notice row says what is wrong with the file.
TEST_F(MonitorTest, AnIncompleteLastRecordIsToldAndNextStaysBeforeIt) {
    Bbs.Write("USERON.BBS", EncodeUserOnFile({Ada}) + std::string(100, '\0'));
    auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"});
    ASSERT_TRUE(s->WaitForText("Ada Lovelace"));
    ASSERT_TRUE(s->WaitForText("not a whole record")) << s->RowText(17);
    EXPECT_EQ(s->RowText(17), "        │   USERON.BBS: the last 100 bytes are not a whole record    │          ");
    s->Send("N");
    ASSERT_TRUE(s->WaitForText("Last Active Node!")) << s->RowText(16);
    EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(16).find("Last Active Node!") == std::string::npos; }));
    EXPECT_TRUE(s->WaitForText("Node: 1 ")) << s->RowText(6);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

// While the terminal is too small to show the screen, no key acts unseen:
// each is dropped with a bell, in the browser and in the editor, and once
// the screen shows again it is as it was. Only Ctrl-C and a resize act.
TEST_F(MonitorTest, KeysTypedWhileTheScreenCannotBeShownAreDropped) {
    std::filesystem::create_directory(Bbs.Path / "msg");
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg") + "/"));
    auto s = Start({Ada, Grace});
    auto dropped = [&](const std::string& keys) {
        s->Resize(20, 60);
        ASSERT_TRUE(s->WaitForRow(1, "Quillomatic needs a terminal of at least 80x25;"));
        const std::size_t before = s->Output().size();
        s->Send(keys);
        ASSERT_TRUE(s->WaitUntil([&] { return s->Output().find('\a', before) != std::string::npos; }));
        EXPECT_TRUE(s->WaitQuiet(300));
        s->Resize(25, 80);
        ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(1).find("needs a terminal") == std::string::npos; }));
        EXPECT_TRUE(s->WaitQuiet(300));
    };
    dropped("nnq");
    ExpectNodeShown(*s, 1);
    EXPECT_FALSE(s->WaitExit(0).has_value());
    OpenEditor(*s, "1");
    s->Send("kept");
    ASSERT_TRUE(s->WaitForText("│kept ")) << s->RowText(4);
    dropped(std::string("lost\033[21~") + "\033");
    EXPECT_EQ(s->RowText(4), "        │kept" + std::string(56, ' ') + "│          ");
    EXPECT_FALSE(std::filesystem::exists(Bbs.Path / "msg" / "NODE1.RA"));
    LeaveEditorDiscarding(*s);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A terminal that goes away under a program that does not hold it as its
// controlling terminal gives no SIGHUP and stays readable for ever; the
// program must see the hang-up all the same and end.
TEST(HangUp, ATerminalClosedUnderTheProgramEndsTheRun) {
    TempDir bbs;
    NodeRecord caller;
    caller.Name = "Sandra";
    bbs.Write("USERON.BBS", EncodeUserOnFile({caller}));
    winsize size{25, 80, 0, 0};
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t child = fork();
    if (child == 0) {
        setsid();  // a session of its own, without a controlling terminal
        close(master);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        setenv("RA", bbs.Path.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        execl(QUILLOMATIC, QUILLOMATIC, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    std::string seen;
    bool shown = ReadUntil(master, "Sandra", seen);
    if (!shown) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(master);
        FAIL() << "the panel never showed; got: " << seen;
    }
    close(master);

    int status = 0;
    pid_t done = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running after the hang-up";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
}

}  // namespace

}  // namespace quill
