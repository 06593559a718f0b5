// The overview end to end: the real program, started with --overview, on a
// BBS of the test's own in a pseudo-terminal under libvterm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const char* const F10 = "\033[21~";
const char* const Down = "\033[B";

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 0, "", 1843};
const NodeRecord Grace{"Grace Hopper", "Amazing Grace", 2400, "Arlington, VA", 0, 0, "", 1947};
const NodeRecord Alan{"Alan Turing", "Prof", 14400, "Wilmslow", 3, 0, "", 1912};
const NodeRecord Idle{};

struct OverviewTest : ::testing::Test {
    TempDir Bbs;

    OverviewTest() {
        std::filesystem::create_directory(Bbs.Path / "nodemsg");
        Bbs.Write("CONFIG.RA", ConfigRecord("nodemsg"));
    }
    std::string StatusFile() const { return Bbs.File("USERON.BBS"); }
    std::string Message(int node) const { return Bbs.Read("nodemsg/NODE" + std::to_string(node) + ".RA"); }

    std::unique_ptr<TerminalSession> Start(const std::vector<NodeRecord>& nodes) {
        Bbs.Write("USERON.BBS", EncodeUserOnFile(nodes));
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"}, {"--overview"});
        EXPECT_TRUE(s->WaitForText("Node Name")) << s->RowText(4);
        EXPECT_TRUE(s->WaitForText("A: Send to all callers")) << s->RowText(25);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }
    static void Quit(TerminalSession& s) {
        s.Send("q");
        ASSERT_TRUE(s.WaitForText("QUILLOMATIC ver 2.0"));
        ASSERT_TRUE(s.WaitForText("Node:"));
        s.Send("q");
        EXPECT_EQ(s.WaitExit(), 0);
    }
    // The editor's text, F10, and what the frame's bottom line says.
    static void TypeAndSend(TerminalSession& s, const std::string& text, const std::string& said) {
        ASSERT_TRUE(s.WaitForText(" Quillomat Editor ")) << s.RowText(3);
        s.Send(text);
        ASSERT_TRUE(s.WaitForText(text)) << s.RowText(4);
        s.Send(F10);
        ASSERT_TRUE(s.WaitForText(said)) << s.RowText(19);
        s.Send("\033");
        ASSERT_TRUE(s.WaitUntil([&] { return s.RowText(3).find("Quillomat Editor") == std::string::npos; }));
    }
};

// Rewritten in place without a key: its row shows it, and only its row is
// written; nothing at all while nothing changes.
TEST_F(OverviewTest, FollowsARecordRewrittenWithoutAKey) {
    auto s = Start({Ada, Idle, Grace});
    EXPECT_TRUE(s->WaitForText("   1 Ada Lovelace    Reading/posting messages London   9600")) << s->RowText(6);
    EXPECT_TRUE(s->WaitForText("   2 waiting for a call")) << s->RowText(7);
    std::size_t before = s->Output().size();
    s->WaitUntil([] { return false; }, 1200);  // reads all the program writes meanwhile
    EXPECT_EQ(s->Output().size(), before);

    WriteRecordInPlace(StatusFile(), 2, Alan);
    ASSERT_TRUE(s->WaitForText("   2 Alan Turing     In Door/External program Wilmslo 14400"))
        << s->RowText(7);
    EXPECT_TRUE(s->WaitQuiet(150));
    // One row of 78 cells, its colours and a cursor move or two: far less
    // than any second row would add.
    const std::string written = s->Output().substr(before);
    EXPECT_LT(written.size(), 2u * 80u) << written;
    EXPECT_NE(s->RowText(7).find("0s"), std::string::npos) << s->RowText(7);
    EXPECT_EQ(s->RowText(6).find("0s"), std::string::npos) << s->RowText(6);
    Quit(*s);
}

// A caller asking for a chat while the program runs: the bell once, the
// notice naming the node for as long as the request stands, a key or not;
// in the editor too, on its frame before the target, the text untouched.
TEST_F(OverviewTest, AChatRequestRingsTheBellAndIsNamedWhileItStands) {
    auto s = Start({Ada, Grace, Alan});
    std::size_t before = s->Output().size();
    NodeRecord asking = Grace;
    asking.WantsChat = 1;
    WriteRecordInPlace(StatusFile(), 2, asking);
    ASSERT_TRUE(s->WaitForText(" Node 2 wants to chat! (since ")) << s->RowText(23);
    EXPECT_TRUE(s->WaitForText("2400 Chat")) << s->RowText(7);
    EXPECT_TRUE(s->WaitQuiet(150));
    std::string written = s->Output().substr(before);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\a'), 1) << written;
    // The mark stands out: yellow on red.
    ExpectAttrRun(*s, 62, 65, 7, 0x4E);
    s->Send("x");
    EXPECT_TRUE(s->WaitQuiet(150));
    EXPECT_NE(s->RowText(23).find(" Node 2 wants to chat! (since "), std::string::npos) << s->RowText(23);
    WriteRecordInPlace(StatusFile(), 2, Grace);
    ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(23).find("wants to chat") == std::string::npos; }))
        << s->RowText(23);
    EXPECT_EQ(s->RowText(23), "│" + std::string(78, ' ') + "│");

    // S on node 1: the editor, no prompt; a request there is named on the
    // frame's top line.
    s->Send("s");
    ASSERT_TRUE(s->WaitForText(" Quillomat Editor ")) << s->RowText(3);
    s->Send("typing on");
    ASSERT_TRUE(s->WaitForText("typing on"));
    EXPECT_TRUE(s->WaitQuiet());
    before = s->Output().size();
    asking = Alan;
    asking.WantsChat = 1;
    WriteRecordInPlace(StatusFile(), 3, asking);
    ASSERT_TRUE(s->WaitForText(" Node 3 wants to chat! ")) << s->RowText(3);
    EXPECT_TRUE(s->WaitQuiet(150));
    written = s->Output().substr(before);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\a'), 1) << written;
    // Over the overview's middle.
    EXPECT_EQ(s->RowText(3), "├───────╒═ Quillomat Editor ═════ Node 3 wants to chat! ═ to Node 1 ═╕─────────┤");
    EXPECT_TRUE(s->WaitForText("│typing on ")) << s->RowText(4);
    s->Send("!");
    ASSERT_TRUE(s->WaitForText("typing on!")) << s->RowText(4);
    EXPECT_NE(s->RowText(3).find("wants to chat"), std::string::npos) << s->RowText(3);
    WriteRecordInPlace(StatusFile(), 3, Alan);
    EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(3).find("wants to chat") == std::string::npos; }))
        << s->RowText(3);
    EXPECT_TRUE(s->WaitForText("═ to Node 1: Ada Lovelace ═╕")) << s->RowText(3);
    s->Send("\033\033");
    ASSERT_TRUE(s->WaitForText("3 Alan Turing")) << s->RowText(8);
    Quit(*s);
}

// A: one text to the three nodes with a caller, and each file byte for byte
// what a send to that node alone writes.
TEST_F(OverviewTest, ATextToEveryCallerIsWhatASingleSendWritesEach) {
    auto s = Start({Ada, Grace, Idle, Alan});
    s->Send("a");
    ASSERT_TRUE(s->WaitForText("F10: Send to 3 nodes")) << s->RowText(20);
    TypeAndSend(*s, "Closing at midnight", " Message Sent to 3 nodes!");
    const std::vector<int> nodes = {1, 2, 4};
    std::vector<std::string> together;
    for (int node : nodes) together.push_back(Message(node));
    EXPECT_FALSE(Bbs.Exists("nodemsg/NODE3.RA"));
    for (int node : nodes) std::filesystem::remove(Bbs.Path / ("nodemsg/NODE" + std::to_string(node) + ".RA"));

    // The same text to each node alone, from the browser's prompt.
    s->Send("q");
    ASSERT_TRUE(s->WaitForText("Node:"));
    for (int node : nodes) {
        OpenEditor(*s, std::to_string(node));
        TypeAndSend(*s, "Closing at midnight", " Message Sent to Node " + std::to_string(node) + "!");
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(Message(nodes[i]), together[i]) << nodes[i];
    EXPECT_NE(together[0].find("\r\nClosing at midnight\r\n"), std::string::npos);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A message the caller has not been shown: marked, and the send that
// replaces it says so; once the BBS has taken it away the mark goes.
TEST_F(OverviewTest, AWaitingMessageIsMarkedAndItsReplacementSaid) {
    Bbs.Write("nodemsg/NODE2.RA", "an earlier message");
    auto s = Start({Ada, Grace});
    EXPECT_TRUE(s->WaitForText("2400      Msg")) << s->RowText(7);
    EXPECT_EQ(s->RowText(6).find("Msg"), std::string::npos) << s->RowText(6);
    s->Send(Down);
    s->Send("s");
    TypeAndSend(*s, "A newer one", " Message Sent to Node 2! It replaced one not yet seen.");
    EXPECT_NE(Message(2).find("A newer one"), std::string::npos);
    EXPECT_TRUE(s->WaitForText("2400      Msg")) << s->RowText(7);
    std::filesystem::remove(Bbs.Path / "nodemsg/NODE2.RA");
    EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(7).find("Msg") == std::string::npos; }))
        << s->RowText(7);
    Quit(*s);
}


// At 120x40 the overview fills the terminal: whole locations, more rows; it
// follows a resize to 80x25, where the location is cut at 8 again, and back.
TEST_F(OverviewTest, ALargerTerminalShowsWholeLocationsAndMoreRowsAndFollowsAResize) {
    NodeRecord far = Ada;
    far.Location = "Truth or Consequences, NM";
    std::vector<NodeRecord> nodes = {far};
    for (int n = 2; n <= 30; ++n) nodes.push_back(n % 2 ? Grace : Alan);
    Bbs.Write("USERON.BBS", EncodeUserOnFile(nodes));
    TerminalSession s({QUILLOMATIC, "--overview"}, {"TERM=xterm-256color", "ESCDELAY=25", "RA=" + Bbs.Path.string()},
                      40, 120);
    ASSERT_TRUE(s.WaitForText("Truth or Consequences, NM")) << s.RowText(6);
    ASSERT_TRUE(s.WaitForRow(35, "│  30 ")) << s.RowText(35);
    EXPECT_EQ(CellsAt(s, 1, 1, 1), U"┌");
    EXPECT_EQ(CellsAt(s, 120, 40 - 1, 1), U"┘");
    EXPECT_NE(s.RowText(40).find("PgUp/PgDn: Page"), std::string::npos) << s.RowText(40);

    s.Resize(25, 80);
    ASSERT_TRUE(s.WaitForRow(6, "│   1 Ada Lovelace    Reading/posting messages Truth o ")) << s.RowText(6);
    ASSERT_TRUE(s.WaitForRow(24, "└")) << s.RowText(24);
    s.WaitQuiet();
    EXPECT_EQ(CellsAt(s, 80, 24, 1), U"┘");
    EXPECT_EQ(s.RowText(21).rfind("│  16 ", 0), 0u) << s.RowText(21);

    s.Resize(40, 120);
    ASSERT_TRUE(s.WaitForText("Truth or Consequences, NM")) << s.RowText(6);
    ASSERT_TRUE(s.WaitForRow(35, "│  30 ")) << s.RowText(35);
    s.Send("q");
    ASSERT_TRUE(s.WaitForText("Node: 1"));
    s.WaitQuiet();
    // The browser is 80x25 in the middle, its hint under it.
    EXPECT_EQ(CellsAt(s, 20 + 28, 7 + 4, 19), U"QUILLOMATIC ver 2.0");
    EXPECT_TRUE(s.WaitForText("L: all nodes  H: history  F1: keys")) << s.RowText(33);
    s.Send("q");
    EXPECT_EQ(s.WaitExit(), 0);
}

// A click on a row highlights it, a double click shows it in the browser's
// panel; the wheel scrolls.
TEST_F(OverviewTest, TheMouseSelectsScrollsAndChoosesRows) {
    std::vector<NodeRecord> nodes;
    for (int n = 1; n <= 24; ++n) nodes.push_back(n == 3 ? Alan : Grace);
    auto s = Start(nodes);
    auto highlighted = [&](int row) { return s->Cell(10, row).Bg == 4; };  // blue behind it
    s->Send("\033[<0;20;10M\033[<0;20;10m");  // node 5
    ASSERT_TRUE(s->WaitUntil([&] { return highlighted(10); }));
    EXPECT_FALSE(highlighted(6));
    s->Send("\033[<65;20;10M\033[<65;20;10M");  // two notches down: six rows
    ASSERT_TRUE(s->WaitForRow(6, "│   7 ")) << s->RowText(6);
    EXPECT_TRUE(highlighted(10));
    s->Send("\033[<64;20;10M\033[<64;20;10M");
    ASSERT_TRUE(s->WaitForRow(6, "│   1 ")) << s->RowText(6);
    s->Send("\033[<0;20;8M\033[<0;20;8m\033[<0;20;8M\033[<0;20;8m");  // node 3, twice
    ASSERT_TRUE(s->WaitForText("Alan Turing")) << s->RowText(8);
    ASSERT_TRUE(s->WaitForText("Node: 3")) << s->RowText(6);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// F1, and ? where it is no typed character, show each screen's keys; the
// key that closes the window does nothing else.
TEST_F(OverviewTest, F1AndQuestionMarkShowTheKeysOfEveryScreen) {
    auto s = Start({Ada, Grace});
    // Each key that asks shows the window with this title and line; the key
    // that closes it (one the screen would act on) leaves the screen as it was.
    auto shows = [&](std::vector<const char*> asking, const std::string& title, const std::string& line,
                     const char* closing, const std::string& screen) {
        for (const char* help : asking) {
            s->Send(help);
            ASSERT_TRUE(s->WaitForText(title)) << help;
            EXPECT_TRUE(s->WaitForText(line));
            s->Send(closing);
            ASSERT_TRUE(s->WaitUntil([&] { return !s->WaitForText(title, 0); }));
            EXPECT_TRUE(s->WaitForText(screen));
        }
    };
    shows({"\033OP", "?"}, " Overview Keys ", "mark or unmark the node", "q", "Node Name");
    s->Send("q");
    ASSERT_TRUE(s->WaitForText("Node: 1"));
    shows({"\033OP", "?"}, " Browser Keys ", "the overview of every node", "n", "Node: 1");
    s->Send("s");
    ASSERT_TRUE(s->WaitForText(" Send To Node "));
    shows({"\033OP", "?"}, " Node Prompt Keys ", "take the number", "x", " Send To Node ");
    s->Send("2\r");
    ASSERT_TRUE(s->WaitForText(" Quillomat Editor "));
    shows({"\033OP"}, " Editor Keys ", "import a text file", "x", " Quillomat Editor ");
    s->Send("\033[20~");  // F9
    ASSERT_TRUE(s->WaitForText("Filename: "));
    shows({"\033OP"}, " File Name Keys ", "load the file", "x", "Filename: ");
    s->Send("\033");  // the prompt goes, then the text may
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("Node: 1"));
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace

}  // namespace quill
