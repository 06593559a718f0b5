// The overview of every node on the in-memory console: its rows, its keys,
// the scrolling, the "since" times on the virtual clock, the live rows, the
// chat requests and the messages still waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs/node_fields.h"
#include "common/keys.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "terminal/terminal_look.h"
#include "editor/edit_window.h"
#include "monitor/node_browser.h"
#include "monitor/overview.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "monitor/monitor_fixture.h"
#include "support/bbs_files.h"
#include "support/console_fixture.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

namespace At = OverviewLayout;

NodeRecord Caller(std::string name, std::uint8_t status = 0, std::uint8_t chat = 0) {
    NodeRecord r;
    r.Name = Text(name);
    r.Handle = "handle";
    r.Baud = 2400;
    r.Location = "Leeds";
    r.Status = status;
    r.WantsChat = chat;
    return r;
}

constexpr Attr Plain = 0x70, Highlight = 0x17, WaitingText = 0x74, ChatMark = 0x4E, MessageMark = 0x71,
               RightFrame = 0x7F;

// The attributes of a row inside the frame: plain, then runs laid over it.
std::vector<Attr> RowLook(Attr base, std::initializer_list<std::pair<int, std::pair<int, Attr>>> runs) {
    std::vector<Attr> attrs(ScreenCols, base);
    attrs.front() = Plain;
    attrs.back() = RightFrame;
    for (const auto& [from, run] : runs)
        for (int column = from; column < from + run.first; ++column) attrs[static_cast<std::size_t>(column - 1)] = run.second;
    return attrs;
}

class OverviewTest : public MonitorTest<> {
protected:
    explicit OverviewTest(std::uint16_t mode = ModeColour80) : MonitorTest(mode) {}
    // Opens on the overview; the exit code it halted with, or -1 after Quit.
    int Run(FileWatch::Mode mode = FileWatch::Mode::Auto) { return RunMonitor(mode, FirstScreen::Overview); }
    int RunBrowser(FileWatch::Mode mode = FileWatch::Mode::Auto) { return RunMonitor(mode); }
    // The rows of nodes, whole, as the next wait finds them.
    void Look(std::vector<std::string>& rows) {
        Keys.During([&rows] {
            rows.clear();
            for (int r = 0; r < At::Rows; ++r) rows.push_back(RowChars(At::FirstRow + r));
        });
    }
    void LookAt(std::function<void()> look) { Keys.During(std::move(look)); }
    // The first and the highlighted node in sight, as the next wait finds them.
    void LookAtPlace(std::vector<std::string>& places) {
        Keys.During([&places] {
            std::string highlighted = "none";
            for (int r = 0; r < At::Rows; ++r)
                if (AttrAt(7, At::FirstRow + r) == Highlight) highlighted = RowChars(At::FirstRow + r, 3, 5);
            places.push_back(RowChars(At::FirstRow, 3, 5) + "/" + highlighted);
        });
    }
};

TEST_F(OverviewTest, EachRecordIsARowCutAtItsColumns) {
    NodeRecord ann = Caller("Ann Example");
    ann.Baud = 14400;
    ann.Location = "London";
    NodeRecord bob = Caller("Bob", 6, 1);
    NodeRecord longest = Caller("Bartholomew Fitzwilliam-Montgomery", 255);
    longest.StatusDescription = "Playing Trade Wars 2002 on the big board";
    longest.Location = "Truth or Consequences, NM";
    longest.Baud = 65535;
    NodeRecord evil = Caller("Evil\x1B[5n\x07", 9);
    evil.Location = "";
    evil.Baud = 0;
    NodeRecord idle_flag;  // an idle record with what the BBS left in it
    idle_flag.WantsChat = 1;
    idle_flag.Location = "Stale";
    WriteNodes({ann, NodeRecord{}, bob, longest, evil, idle_flag});
    Bbs.Write("nodemsg/NODE3.RA", "an earlier message");
    std::vector<std::string> rows;
    std::vector<std::vector<Attr>> attrs;
    LookAt([&] {
        for (int r = 0; r < At::Rows; ++r) {
            rows.push_back(RowChars(At::FirstRow + r));
            attrs.push_back(RowAttrs(At::FirstRow + r));
        }
    });
    Keys.Type("q");
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);

    const std::vector<std::string> want = {
        "\xB3   1 Ann Example     Browsing in Menus        London  14400                  -\xB3",
        "\xB3   2 waiting for a call                                                      -\xB3",
        "\xB3   3 Bob             In Real Time Chat        Leeds    2400 Chat Msg         -\xB3",
        "\xB3   4 Bartholomew Fit Playing Trade Wars 2002  Truth o 65535                  -\xB3",
        // The bytes are cells: nothing of the name moves the cursor.
        "\xB3   5 Evil\x1B[5n\x07       Unknown status 9                     0                  -\xB3",
        "\xB3   6 waiting for a call                                                      -\xB3",
    };
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(At::Rows));
    for (std::size_t r = 0; r < want.size(); ++r) EXPECT_EQ(rows[r], want[r]) << "row of node " << r + 1;
    for (std::size_t r = want.size(); r < rows.size(); ++r)
        EXPECT_EQ(rows[r], "\xB3" + std::string(78, ' ') + "\xB3") << "row " << r + 1;

    EXPECT_EQ(attrs[0], RowLook(Highlight, {}));  // the highlight starts on the browser's node
    EXPECT_EQ(attrs[1], RowLook(Plain, {{7, {18, WaitingText}}}));
    EXPECT_EQ(attrs[2], RowLook(Plain, {{62, {4, ChatMark}}, {67, {3, MessageMark}}}));
    EXPECT_EQ(attrs[3], RowLook(Plain, {}));
    EXPECT_EQ(attrs[5], RowLook(Plain, {{7, {18, WaitingText}}}));
    EXPECT_EQ(attrs[10], RowLook(Plain, {}));
}

// At 80 columns each of the BBS's words for what a caller does shows
// whole, and the location gives way; the headings stand over the columns
// of the node's fields, in the order of their table.
TEST_F(OverviewTest, EveryStatusShowsWholeAt80Columns) {
    std::vector<NodeRecord> nodes;
    for (std::uint8_t status = 0; status < std::size(StatusNames); ++status) {
        NodeRecord caller = Caller("Caller", status);
        caller.Location = "Truth or Consequences, NM";
        nodes.push_back(caller);
    }
    WriteNodes(nodes);
    std::vector<std::string> rows;
    std::string headings;
    LookAt([&] {
        headings = RowChars(At::HeadingRow);
        for (std::size_t r = 0; r < nodes.size(); ++r) rows.push_back(RowChars(At::FirstRow + static_cast<int>(r)));
    });
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(rows.size(), nodes.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(StatusNames[r]);
        EXPECT_NE(rows[r].find(std::string(StatusNames[r]) + " "), std::string::npos) << rows[r];
        EXPECT_NE(rows[r].find(" Truth o "), std::string::npos) << rows[r];
    }
    std::size_t at = 0;
    for (const NodeField& field : NodeFields()) {
        if (field.Column.Width == 0) continue;
        const std::size_t found = headings.find(field.Heading, at);
        EXPECT_NE(found, std::string::npos) << field.Heading << " in " << headings;
        at = found;
    }
}

// In a larger terminal the overview fills it: more rows, and the columns
// widen in their order (the location to its field's room, the name, then
// the status), the rest blank; it follows a resize there and back, and the
// browser under it stays the PC's 80 x 25.
TEST_F(OverviewTest, ALargerTerminalShowsMoreRowsAndWholerColumnsAndFollowsAResize) {
    std::vector<NodeRecord> nodes;
    NodeRecord far = Caller("Bartholomew Maximilian Featherstone", 255);
    far.Location = "Truth or Consequences, NM";
    far.StatusDescription = "Playing Trade Wars 2002 on the big board of the county";
    nodes.push_back(far);
    for (int n = 2; n <= 40; ++n) nodes.push_back(Caller("Caller " + std::to_string(n)));
    WriteNodes(nodes);
    Keys.Display = {120, 40};
    StartConsole(Keys);
    struct Seen {
        ScreenSize Size;
        std::vector<std::string> Rows;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        Keys.During([&] {
            Seen now{ConsoleSize(), {}};
            for (int row = 1; row <= now.Size.Rows; ++row) now.Rows.push_back(RowChars(row, 1, now.Size.Columns));
            seen.push_back(now);
        });
    };
    look();
    Keys.Resize(80, 25);
    look();
    Keys.Resize(100, 30);
    look();
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(seen.size(), 3u);

    const Seen& wide = seen[0];
    EXPECT_EQ(wide.Size, (ScreenSize{120, 40}));
    EXPECT_EQ(wide.Rows[3], "\xB3Node Name" + std::string(32, ' ') + "Status" + std::string(21, ' ') + "Location" +
                                std::string(19, ' ') + "Baud Chat Msg     Since\xB3");
    EXPECT_EQ(wide.Rows[5], "\xB3   1 Bartholomew Maximilian Featherstone Playing Trade Wars 2002 on Truth or "
                            "Consequences, NM  2400                  -\xB3");
    // Rows 6 to 36 hold 31 nodes; the notice row and the key line at the foot.
    EXPECT_EQ(wide.Rows[35].substr(0, 20), "\xB3  31 Caller 31     ");
    EXPECT_EQ(wide.Rows[36], "\xC6" + std::string(118, '\xCD') + "\xB5");
    EXPECT_EQ(wide.Rows[38], "\xC0" + std::string(118, '\xC4') + "\xD9");
    EXPECT_EQ(wide.Rows[39].substr(0, 62), " \x18\x19: Move  PgUp/PgDn: Page  Enter: Panel  S: Send  Space: Mark");

    const Seen& small = seen[1];
    EXPECT_EQ(small.Size, ScreenSize{});
    EXPECT_EQ(small.Rows[5], "\xB3   1 Bartholomew Max Playing Trade Wars 2002  Truth o  2400                  -\xB3");
    EXPECT_EQ(small.Rows[21], "\xC6" + std::string(78, '\xCD') + "\xB5");

    // 20 columns more: the location takes 18 of them, the name the rest.
    const Seen& middle = seen[2];
    EXPECT_EQ(middle.Size, (ScreenSize{100, 30}));
    EXPECT_EQ(middle.Rows[5], "\xB3   1 Bartholomew Maxim Playing Trade Wars 2002  Truth or Consequences, NM  2400"
                              "                  -\xB3");
    EXPECT_EQ(RowChars(4, 28, 46), "QUILLOMATIC ver 2.0");  // the browser's screen, back
}

// F1 and ? show the overview's keys from its table.
TEST_F(OverviewTest, F1AndQuestionMarkShowItsKeys) {
    WriteNodes({Caller("Ann")});
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            Keys.Extended(Scan::F1);
        else
            Keys.Type("?");
        std::vector<std::string> rows;
        LookAt([&] {
            for (int row = 1; row <= 25; ++row) rows.push_back(RowChars(row));
        });
        Keys.Type("x");
        Keys.Type("qq");
        EXPECT_EQ(Run(), -1);
        EXPECT_EQ(MissingFromKeyWindow(rows, " Overview Keys ", OverviewKeys()), "");
    }
}

// A click on a row highlights it, a double click acts as Enter; the wheel
// scrolls three rows, the highlight with them.
TEST_F(OverviewTest, TheMouseSelectsARowADoubleClickChoosesItAndTheWheelScrolls) {
    using A = MouseEvent::Action;
    std::vector<NodeRecord> nodes;
    for (int n = 1; n <= 30; ++n) nodes.push_back(Caller("Caller " + std::to_string(n)));
    WriteNodes(nodes);
    std::vector<std::string> places;
    Keys.Click(20, At::FirstRow + 4);  // node 5
    LookAtPlace(places);
    Keys.Mouse({A::WheelDown, 0, 40, 10});
    LookAtPlace(places);
    Keys.Mouse({A::WheelUp, 0, 40, 10});
    Keys.Mouse({A::WheelUp, 0, 40, 10});
    LookAtPlace(places);
    Keys.Click(20, 3);                  // the frame: nothing
    Keys.Click(20, At::FirstRow + 20);  // past the rows: nothing
    Keys.Click(30, At::FirstRow + 2, 3);  // the right button: nothing
    LookAtPlace(places);
    Keys.Click(20, At::FirstRow + 2);  // node 3, twice: Enter
    Keys.Click(20, At::FirstRow + 2);
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(places, (std::vector<std::string>{"  1/  5", "  4/  8", "  1/  2", "  1/  2"}));
    EXPECT_EQ(NodeShown(), "3  ");
}

TEST_F(OverviewTest, TheFrameIsTheMainScreensOverTheWholeScreen) {
    WriteNodes({Caller("Ann")});
    std::vector<std::string> rows;
    std::vector<std::vector<Attr>> attrs;
    LookAt([&] {
        for (int row = 1; row <= ScreenRows; ++row) {
            rows.push_back(RowChars(row));
            attrs.push_back(RowAttrs(row));
        }
    });
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    const std::string inside(78, ' ');
    EXPECT_EQ(rows[0], "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(rows[1], "\xB3" + std::string(29, ' ') + "QUILLOMATIC ver 2.0" + std::string(30, ' ') + "\xB3");
    EXPECT_EQ(rows[2], "\xC3" + std::string(78, '\xC4') + "\xB4");
    EXPECT_EQ(rows[3], "\xB3Node Name            Status                   Location Baud Chat Msg     Since\xB3");
    EXPECT_EQ(rows[4], "\xC6" + std::string(78, '\xCD') + "\xB5");
    EXPECT_EQ(rows[21], "\xC6" + std::string(78, '\xCD') + "\xB5");
    EXPECT_EQ(rows[22], "\xB3" + inside + "\xB3");
    EXPECT_EQ(rows[23], "\xC0" + std::string(78, '\xC4') + "\xD9");
    // The keys that fit, the most needed first: Space goes for F1 at 80.
    EXPECT_EQ(rows[24],
              " \x18\x19: Move  Enter: Panel  S: Send  A: Send to all callers  F1: Keys  Q/Esc: Back ");
    EXPECT_EQ(attrs[0], RowLook(Plain, {}));
    EXPECT_EQ(attrs[1], RowLook(Plain, {{31, {19, 0x74}}}));
    EXPECT_EQ(attrs[3], RowLook(0x79, {}));  // the headings light blue, as the panel's labels
    EXPECT_EQ(attrs[23], AttrRuns({{1, 0x78}, {79, RightFrame}}));
    EXPECT_EQ(attrs[24], Attrs(ScreenCols, StatusAttr));
}

// The highlight moves over 255 nodes; the rows scroll to keep it in sight.
TEST_F(OverviewTest, TheKeysMoveTheHighlightAndScrollAllTheNodes) {
    std::vector<NodeRecord> nodes;
    for (int n = 1; n <= 255; ++n) nodes.push_back(Caller("Caller " + std::to_string(n)));
    WriteNodes(nodes);
    std::vector<std::string> places;
    auto press = [&](std::uint8_t scan, int times = 1) {
        for (int i = 0; i < times; ++i) Keys.Extended(scan);
        LookAtPlace(places);
    };
    LookAtPlace(places);
    press(Scan::Up);
    press(Scan::Down, 15);
    press(Scan::Down);
    press(Scan::Down);
    press(Scan::PgDn);
    press(Scan::End);
    press(Scan::Down);
    press(Scan::PgUp);
    press(Scan::Up, 16);
    press(Scan::Home);
    press(Scan::PgUp);
    Keys.Extended(Scan::End);
    Keys.Type("\r");  // node 255 to the panel
    Keys.Type("q");
    EXPECT_EQ(Run(), -1);
    const std::vector<std::string> want = {
        "  1/  1", "  1/  1",                    // at the top: Up stays
        "  1/ 16", "  2/ 17", "  3/ 18",         // the last row in sight, then scrolling by one
        " 19/ 34",                               // a page
        "240/255", "240/255",                    // the end, and no further
        "224/239", "223/223",                    // a page back; Up past the top row scrolls
        "  1/  1", "  1/  1",
    };
    EXPECT_EQ(places, want);
    EXPECT_EQ(NodeShown(), "255");
}

TEST_F(OverviewTest, EnterOrLShowsTheNodeInThePanelAndQOrEscLeaveItAsItWas) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three"), Caller("four")});
    struct Case {
        const char* Typed;  // after --overview; the browser's Q ends the run
        const char* Node;
        const char* Name;
    };
    const Case cases[] = {
        {"\r", "1  ", "one  "},
        {"n\r", "1  ", "one  "},  // the browser's Next is no key here
        {"q", "1  ", "one  "},
        {"\x1b", "1  ", "one  "},
        {"l", "1  ", "one  "},
        {"qnnLQ", "3  ", "three"},  // the browser's L opens on its node; Q leaves it there
        {"qnnl\x1b", "3  ", "three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        Keys.Type(c.Typed);
        Keys.Type("q");
        EXPECT_EQ(Run(), -1);
        EXPECT_TRUE(Keys.ScriptDone());
        EXPECT_EQ(NodeShown(), c.Node);
        EXPECT_EQ(RowChars(8, 30, 34), c.Name);
    }
    // Down twice, then L.
    Keys.Extended(Scan::Down);
    Keys.Extended(Scan::Down);
    Keys.Type("Lq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(NodeShown(), "3  ");
    EXPECT_TRUE(Keys.ScriptDone());
}

// The browser's screen comes back as it was, its buttons as the keys left
// them.
TEST_F(OverviewTest, LeavingPutsTheBrowsersScreenBack) {
    WriteNodes({Caller("one"), Caller("two")});
    ScreenBuffer before{}, after{};
    Keys.Type("n");
    LookAt([&] { before = Screen(); });
    Keys.Type("l");
    Keys.Type("q");
    LookAt([&] { after = Screen(); });
    Keys.Type("q");
    EXPECT_EQ(RunBrowser(), -1);
    EXPECT_EQ(before, after);
    EXPECT_EQ(CellChars(after, 6, 12, 18), "Node: 2");
}

// The panel shows nodes up to 256; a message can go to any node.
TEST_F(OverviewTest, ANodePastThePanelsLastCannotBeShownThere) {
    WriteNodes(std::vector<NodeRecord>(300, Caller("caller")));
    Keys.Extended(Scan::End);
    Keys.Type("\r");
    std::vector<std::string> places;
    LookAtPlace(places);
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(places, std::vector<std::string>{"285/300"});
    EXPECT_EQ(NodeShown(), "1  ");
}

TEST_F(OverviewTest, SpaceMarksRowsAndTheKeyHelpSaysWhomAWritesTo) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    std::vector<std::string> marks, help;
    auto look = [&] {
        LookAt([&] {
            marks.push_back(RowChars(At::FirstRow, 2, 2) + RowChars(At::FirstRow + 1, 2, 2) +
                            RowChars(At::FirstRow + 2, 2, 2));
            help.push_back(RowChars(At::KeyHelpRow));
        });
    };
    look();
    Keys.Type(" ");
    Keys.Extended(Scan::Down);
    Keys.Extended(Scan::Down);
    Keys.Type(" ");
    look();
    Keys.Type(" ");
    look();
    Keys.Extended(Scan::Home);
    Keys.Type(" ");
    look();
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(marks, (std::vector<std::string>{"   ", "\xFB \xFB", "\xFB  ", "   "}));
    const std::string keys = " \x18\x19: Move  Enter: Panel  S: Send  A: Send to ";
    const std::string all = keys + "all callers  F1: Keys  Q/Esc: Back ";
    EXPECT_EQ(help, (std::vector<std::string>{all, keys + "2 marked  F1: Keys  Q/Esc: Back    ",
                                              keys + "1 marked  F1: Keys  Q/Esc: Back    ", all}));
}

// Since when a record is as it is: counted from the change the program
// saw, on the virtual clock, and drawn as it grows without a key.
TEST_F(OverviewTest, SinceCountsFromTheChangeSeenAndGrowsByItself) {
    WriteNodes({Caller("one"), Caller("two")});
    std::vector<std::string> since;
    auto look = [&] { LookAt([&] { since.push_back(RowChars(At::FirstRow, 75, 79) + RowChars(At::FirstRow + 1, 75, 79)); }); };
    std::int64_t changed = 0;
    look();
    WhileWaiting([&] {
        WriteInPlace(2, Caller("two", 3));
        changed = Keys.Now;
    });
    look();  // each wait lasts to the next whole second
    look();
    look();
    // A key after each jump of the clock: the rows are drawn at that time.
    for (std::int64_t at : {59'999LL, 60'000LL, 12 * 60'000LL + 30'000, 3 * 3'600'000LL, 49 * 3'600'000LL}) {
        LookAt([&, at] { Keys.Now = changed + at; });
        Keys.Type("x");
        look();
    }
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    const std::vector<std::string> want = {
        "    -    -", "    -   0s", "    -   1s", "    -   2s",
        "    -  59s", "    -   1m", "    -  12m", "    -   3h", "    -   2d",
    };
    EXPECT_EQ(since, want);
}

// S: the editor for the highlighted node, no prompt; the message it sends
// is then marked as waiting.
TEST_F(OverviewTest, SWritesToTheHighlightedNodeWithoutAsking) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    std::string prompt_row, title;
    Keys.Extended(Scan::Down);
    Keys.Type("s");
    LookAt([&] {
        prompt_row = RowChars(16, 27, 45);
        title = RowChars(3, 11, 28);
    });
    Keys.Type("for two");
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Keys.Type("\x1b");
    std::vector<std::string> rows;
    Look(rows);
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(title, " Quillomat Editor ");
    EXPECT_EQ(prompt_row.find("Send To Node"), std::string::npos) << prompt_row;
    EXPECT_EQ(Editor.NodeNumberText, "2");
    EXPECT_NE(Bbs.Read("nodemsg/NODE2.RA").find("for two"), std::string::npos);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(At::Rows));
    EXPECT_EQ(rows[1].substr(66, 3), "Msg");
    EXPECT_EQ(rows[0].substr(66, 3), "   ");
}

// A: to every node with a caller, or with rows marked to those; the key
// help under the editor says to how many.
TEST_F(OverviewTest, AWritesToEveryCallerOrToTheNodesMarked) {
    WriteNodes({Caller("one"), NodeRecord{}, Caller("three"), Caller("four")});
    std::vector<std::string> help;
    auto write = [&](const char* words) {
        Keys.Type("a");
        LookAt([&] { help.push_back(RowChars(20, 51, 71)); });
        Keys.Type(words);
        Keys.Extended(Scan::F10);
        Keys.Pause();
        Keys.Type("\x1b");
    };
    write("to all");
    Keys.Extended(Scan::Down);
    Keys.Type(" ");
    Keys.Extended(Scan::End);
    Keys.Type(" ");
    write("to two");
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(help, (std::vector<std::string>{"F10: Send to 3 nodes ", "F10: Send to 2 nodes "}));
    const std::string to_all = Bbs.Read("nodemsg/NODE1.RA");
    EXPECT_NE(to_all.find("to all"), std::string::npos);
    EXPECT_EQ(Bbs.Read("nodemsg/NODE3.RA"), to_all);
    const std::string to_two = Bbs.Read("nodemsg/NODE2.RA");
    EXPECT_NE(to_two.find("to two"), std::string::npos);
    EXPECT_EQ(Bbs.Read("nodemsg/NODE4.RA"), to_two);
}

// Nobody to write to: the bell, and the overview stays.
TEST_F(OverviewTest, AWithNoCallerRingsTheBell) {
    WriteNodes({NodeRecord{}, NodeRecord{}});
    Keys.Type("a");
    std::string title;
    LookAt([&] { title = RowChars(At::TitleRow, 31, 49); });
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(title, "QUILLOMATIC ver 2.0");
}

class LiveOverviewTest : public OverviewTest, public ::testing::WithParamInterface<FileWatch::Mode> {};

// A change of one node draws its row alone: a mark put on the others stays.
TEST_P(LiveOverviewTest, ARecordRewrittenIsShownWithoutAKeyInItsRowAlone) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    LookAt([] {
        for (int r = 0; r < At::Rows; ++r) DrawnScreen().At(79, At::FirstRow + r)[0] = '#';
    });
    WhileWaiting([this] { WriteInPlace(2, Caller("second caller", 2)); });
    std::vector<std::string> rows;
    Look(rows);
    Keys.Type("qq");
    EXPECT_EQ(Run(GetParam()), -1);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(At::Rows));
    EXPECT_EQ(rows[1], "\xB3   2 second caller   Reading/posting messages Leeds    2400                 0s\xB3");
    for (int r = 0; r < At::Rows; ++r)
        if (r != 1) {
            EXPECT_EQ(rows[static_cast<std::size_t>(r)][78], '#') << "row " << r + 1 << " drawn again";
        }
}

// Only a request seen live rings and is named: the one there at the start
// is not. The notice names each request, since when the first stands, for
// as long as it stands: a key leaves it, the caller's flag going back takes
// it off.
TEST_P(LiveOverviewTest, AChatRequestRingsOnceAndIsNamedWhileItStands) {
    WriteNodes({Caller("one", 0, 1), Caller("two"), Caller("three")});
    std::vector<std::string> notice;
    std::vector<Attr> notice_attrs;
    int bells_before = -1;
    auto look = [&] { LookAt([&] { notice.push_back(WithoutClock(RowChars(At::NoticeRow))); }); };
    LookAt([&] { bells_before = Keys.Bells; });
    WhileWaiting([this] { WriteInPlace(3, Caller("three", 0, 1)); });
    look();
    LookAt([&] { notice_attrs = RowAttrs(At::NoticeRow, 2, 79); });
    WhileWaiting([this] { WriteInPlace(2, Caller("two", 0, 1)); });
    look();
    Keys.Type("x");
    look();
    WhileWaiting([this] { WriteInPlace(3, Caller("three")); });
    look();
    WhileWaiting([this] { WriteInPlace(2, Caller("two")); });
    look();
    Keys.Type("qq");
    EXPECT_EQ(Run(GetParam()), -1);
    EXPECT_EQ(bells_before, 0);
    EXPECT_EQ(Keys.Bells, 2);
    auto row = [](const std::string& told) {
        const std::size_t left = (78 - told.size()) / 2;
        return "\xB3" + std::string(left, ' ') + told + std::string(78 - left - told.size(), ' ') + "\xB3";
    };
    const std::vector<std::string> want = {
        row(" Node 3 wants to chat! (since hh:mm) "),     row(" Nodes 3, 2 want to chat! (since hh:mm) "),
        row(" Nodes 3, 2 want to chat! (since hh:mm) "),  row(" Node 2 wants to chat! (since hh:mm) "),
        row(""),
    };
    EXPECT_EQ(notice, want);
    EXPECT_EQ(notice_attrs, AttrRuns({{20, Plain}, {37, ChatMark}, {21, Plain}}));
}

// The browser names it on row 17, inside the frame, and the file's
// trouble beside it: neither hides the other.
TEST_P(LiveOverviewTest, TheBrowserShowsAChatRequestToo) {
    WriteNodes({Caller("one"), Caller("two")});
    std::string shown, both, after;
    std::vector<Attr> attrs;
    WhileWaiting([this] { WriteInPlace(2, Caller("two", 0, 1)); });
    LookAt([&] {
        shown = WithoutClock(RowChars(17, 9, 70));
        attrs = RowAttrs(17, 10, 69);
    });
    Keys.Type("x");
    Keys.During([this] {
        std::filesystem::remove(Bbs.Path / "USERON.BBS");
        std::filesystem::create_directory(Bbs.Path / "USERON.BBS");
    });
    Keys.Pause(40);
    LookAt([&] { both = RowChars(17, 9, 70); });
    Keys.During([this] {
        std::filesystem::remove(Bbs.Path / "USERON.BBS");
        RenameOver({Caller("one"), Caller("two")});
    });
    Keys.Pause(3);
    LookAt([&] { after = RowChars(17, 9, 70); });
    Keys.Type("q");
    EXPECT_EQ(RunBrowser(GetParam()), -1);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(shown, "\xB3" + std::string(11, ' ') + " Node 2 wants to chat! (since hh:mm) " + std::string(12, ' ') + "\xB3");
    EXPECT_EQ(attrs, AttrRuns({{11, Plain}, {37, ChatMark}, {12, Plain}}));
    // The more urgent gives up its time for the less urgent's words.
    EXPECT_EQ(both, "\xB3" + std::string(2, ' ') + " Node 2 wants to chat!   USERON.BBS not a regular file " +
                        std::string(3, ' ') + "\xB3");
    EXPECT_EQ(after, "\xB3" + std::string(60, ' ') + "\xB3");
}

// A message the caller has not been shown yet is marked; once the BBS has
// shown it and taken the file away, the mark goes without a key.
TEST_P(LiveOverviewTest, AMessageStillWaitingIsMarkedUntilItsFileGoes) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    Bbs.Write("nodemsg/node2.ra", "waiting");  // any case, as DOS finds it
    Bbs.Write("nodemsg/NODE03.RA", "no node's");
    std::vector<std::string> marks;
    auto look = [&] {
        LookAt([&] {
            std::string shown;
            for (int r = 0; r < 3; ++r) shown += RowChars(At::FirstRow + r, 67, 69) + "|";
            marks.push_back(shown);
        });
    };
    look();
    Keys.During([this] {
        std::filesystem::remove(Bbs.Path / "nodemsg/node2.ra");
        Bbs.Write("nodemsg/NODE1.RA", "new");
        std::filesystem::last_write_time(Bbs.Path / "nodemsg",
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    });
    look();
    Keys.Type("qq");
    EXPECT_EQ(Run(GetParam()), -1);
    EXPECT_EQ(marks, (std::vector<std::string>{"   |Msg|   |", "Msg|   |   |"}));
}

// The editor has the keyboard, the chat watch goes on: the bell, the
// notice on the frame's top line before the target, the text as typed; a
// key leaves it, the request gone takes it off.
TEST_P(LiveOverviewTest, AChatRequestWhileTheEditorIsOpenIsNamedOnItsFrame) {
    WriteNodes({Caller("one"), Caller("two"), Caller("three")});
    Keys.Type("s");
    Keys.Type("abc");
    WhileWaiting([this] { WriteInPlace(3, Caller("three", 0, 1)); });
    std::string top, text, after_key, after;
    int bells = -1;
    LookAt([&] {
        top = RowChars(3, 30, 70);
        text = RowChars(4, 10, 20);
        bells = Keys.Bells;
    });
    Keys.Type("d");
    LookAt([&] { after_key = RowChars(3, 30, 70); });
    WhileWaiting([this] { WriteInPlace(3, Caller("three")); });
    // A change within a frame of the last read is read once the frame is
    // over.
    Keys.Pause();
    LookAt([&] { after = RowChars(3, 30, 70); });
    Keys.Type("\x1b\x1b");  // and again to the question whether the text may go
    std::vector<std::string> rows;
    Look(rows);
    Keys.Type("qq");
    EXPECT_EQ(Run(GetParam()), -1);
    EXPECT_EQ(bells, 1);
    const std::string f(1, '\xCD');
    EXPECT_EQ(top, std::string(4, '\xCD') + " Node 3 wants to chat! " + f + " to Node 1 " + f + "\xB8");
    EXPECT_EQ(text, "abc        ");
    EXPECT_EQ(after_key, top);
    // Back once it is gone: to whom the message goes, by name.
    EXPECT_EQ(after, std::string(23, '\xCD') + " to Node 1: one " + f + "\xB8");
    EXPECT_EQ(Editor.NodeNumberText, "1");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(At::Rows));
    EXPECT_EQ(rows[2].substr(61, 4), "    ");  // the flag went back meanwhile
}

// Before the browser's editor has its frame, the notice stands under the
// node prompt while the request stands; the cells under it come back.
TEST_P(LiveOverviewTest, AChatRequestAtTheNodePromptIsNamedUnderIt) {
    WriteNodes({Caller("one"), Caller("two")});
    Keys.Type("s");
    WhileWaiting([this] { WriteInPlace(2, Caller("two", 0, 1)); });
    std::string under, after_key, after;
    LookAt([&] { under = WithoutClock(RowChars(17, 27, 63)); });
    Keys.Type("2");
    LookAt([&] { after_key = WithoutClock(RowChars(17, 27, 63)); });
    WhileWaiting([this] { WriteInPlace(2, Caller("two")); });
    Keys.Pause();
    LookAt([&] { after = RowChars(17, 27, 63); });
    Keys.Type("\r\x1bq");
    EXPECT_EQ(RunBrowser(GetParam()), -1);
    EXPECT_EQ(under, " Node 2 wants to chat! (since hh:mm) ");
    EXPECT_EQ(after_key, under);
    EXPECT_EQ(after, std::string(37, ' '));
    EXPECT_EQ(Keys.Bells, 1);
}

INSTANTIATE_TEST_SUITE_P(Watches, LiveOverviewTest, ::testing::Values(FileWatch::Mode::Auto, FileWatch::Mode::Poll),
                         [](const ::testing::TestParamInfo<FileWatch::Mode>& info) {
                             return info.param == FileWatch::Mode::Auto ? "Inotify" : "Polling";
                         });

// On a monochrome display the rows are in reverse and the highlight is
// not: a chat request is bold on both, unlike what is around it.
class MonoOverviewTest : public OverviewTest {
protected:
    MonoOverviewTest() : OverviewTest(ModeMono) {}
};

TEST_F(MonoOverviewTest, AChatRequestIsBoldOnEveryRow) {
    WriteNodes({Caller("one", 0, 1), Caller("two", 0, 1)});
    std::vector<Attr> highlighted, plain;
    LookAt([&] {
        highlighted = RowAttrs(At::FirstRow);
        plain = RowAttrs(At::FirstRow + 1);
    });
    Keys.Type("qq");
    EXPECT_EQ(Run(), -1);
    for (const std::vector<Attr>* row : {&highlighted, &plain}) {
        const CellLook chat = LookOfCell((*row)[61], TerminalColours::None);
        const CellLook name = LookOfCell((*row)[6], TerminalColours::None);
        EXPECT_TRUE(chat.Bold);
        EXPECT_NE(chat, name);
    }
    EXPECT_NE(LookOfCell(highlighted[6], TerminalColours::None), LookOfCell(plain[6], TerminalColours::None));
}

}  // namespace

}  // namespace quill
