// NODE<n>.RA: its bytes, where it goes, and what a failed send says.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "bbs/node_record.h"
#include "editor/editor_fixture.h"
#include "editor/import.h"
#include "editor/send_message.h"
#include "editor/window_view.h"
#include "draw/display.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

const std::string Crlf = "\r\n";
const std::string Opening = "\x0C" + Crlf +
                            "\x0B[0B Message to:\x0B[0E \x06" "A \x0B[0B From The Sysop Via \x0B[0DQuillomatic" + Crlf +
                            "\x0B[01" + std::string(78, '\xC4') + Crlf + Crlf + "\x0B[0F" + Crlf + Crlf;
const std::string Closing = "\x0B[0A" + Crlf + Crlf + "Press <\xC4\xC4\xD9 to Continue\x01" + Crlf;

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The row under the key help, from the frame's left column to column 71,
// when each key is taken.
struct RowAtKeys {
    std::vector<std::string> Rows;
    std::vector<Attr> FirstAttrs;
    std::function<void(PcKey)> Watch() {
        return [this](PcKey key) {
            if (key.Char == 0) return;
            Rows.push_back(RowChars(21, 9, 71));
            FirstAttrs.push_back(RowAttrs(21, 10, 10)[0]);
        };
    }
};

// Callers on nodes 1 and 2 of four: 3 and 4 are idle, 5 and on have no record.
void WriteCallers(const TempDir& bbs) {
    std::vector<NodeRecord> nodes(4);
    nodes[0].Name = "Ann Arbor";
    nodes[1].Name = "Bo Diddley";
    bbs.Write("USERON.BBS", EncodeUserOnFile(nodes));
}

// F10 as the sysop presses it: what the frame line then says is shown
// while the editor waits for the next key, Tab, which ends the loop.
class SendingTest : public EditorTest {
protected:
    void SendAndWait() {
        Keys.Extended(Scan::F10);
        Keys.Pause();
        Keys.Key(9);
        Process(*Window);
    }
    // The frame's bottom line as last shown, the 59 columns a notice uses.
    std::string ShownFrameLine() const { return CellChars(Keys.ShownCells, 19, 10, 68); }
};

class NodeMessage : public SendingTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open("7");
    }
    void Send() {
        Keys.Extended(Scan::F10);
        Run();
    }
    std::string Sent() const { return Bbs.Read("msg/NODE7.RA"); }
};

TEST_F(NodeMessage, AnEmptyTextGivesTheFramingAlone) {
    LineList* empty = NewLineList(700);
    EXPECT_EQ(NodeMessageBytes(*empty), Opening + Closing);
    EXPECT_EQ(NodeMessageBytes(*empty).size(), 195u);
    DisposeLineList(empty);
}

TEST_F(NodeMessage, F10OnAnUntouchedWindowSendsItsOneEmptyLine) {
    Send();
    EXPECT_EQ(Sent(), Opening + Crlf + Closing);
    EXPECT_EQ(Window->FileName.str(), Bbs.File("msg/NODE7.RA"));
    EXPECT_EQ(Editor.SentMarker, Window->FileName);
}

TEST_F(NodeMessage, StoredEmptyLinesAreWrittenAndEmptySlotsSkipped) {
    struct Case {
        std::vector<std::pair<int, const char*>> Slots;
        std::string Body;
    };
    const Case cases[] = {
        {{{1, "first"}, {2, ""}, {3, "third"}}, "first\r\n\r\nthird\r\n"},
        {{{1, "a"}, {3, "c"}}, "a\r\nc\r\n"},  // slot 2 empty, slot 3 just past the count
        {{{1, "a"}, {5, "e"}}, "a\r\n"},       // slot 5 lies beyond what is read
    };
    for (const Case& c : cases) {
        LineList* list = NewLineList(700);
        for (const auto& [slot, text] : c.Slots) SetLine(*list, slot, text);
        EXPECT_EQ(NodeMessageBytes(*list), Opening + c.Body + Closing);
        DisposeLineList(list);
    }
}

TEST_F(NodeMessage, TheLineJustPastAFullListsCountIsNotRead) {
    LineList* list = NewLineList(2);
    SetLine(*list, 1, "a");
    SetLine(*list, 2, "b");
    EXPECT_EQ(NodeMessageBytes(*list), Opening + "a\r\nb\r\n" + Closing);
    DisposeLineList(list);
}

TEST_F(NodeMessage, TypedLinesArriveAsShown) {
    Keys.Type("Hello there");
    Keys.Key(13);
    Keys.Key(13);
    Keys.Type("Bye now");
    Send();
    EXPECT_EQ(Sent(), Opening + "Hello there\r\n\r\nBye now\r\n" + Closing);
}

struct PathCase {
    const char* Ra;  // after the BBS directory
    std::string Directory;
    const char* Node;
    const char* Expected;  // in the BBS directory; null: refused
};

TEST_F(NodeMessage, ThePathJoinsDirectoryAndNodeNumber) {
    std::string bbs = Bbs.Path.string();
    const PathCase cases[] = {
        {"", bbs + "/msg", "5", "msg/NODE5.RA"},
        {"/", bbs + "/msg/", "5", "msg/NODE5.RA"},
        {"", "msg", "5", "msg/NODE5.RA"},  // relative: in RA's directory
        // No node reads NODE.RA, nor NODE0.RA.
        {"", bbs + "/msg", "", nullptr},
        {"", bbs + "/msg", "0", nullptr},
        {"", bbs + "/msg", "105", "msg/NODE105.RA"},
        // The empty text is RA's own directory, as DOS reads it; never the root.
        {"", "", "5", "NODE5.RA"},
        {"/", "", "5", "NODE5.RA"},
    };
    for (const PathCase& c : cases) {
        setenv("RA", (bbs + c.Ra).c_str(), 1);
        Bbs.Write("CONFIG.RA", ConfigRecord(c.Directory));
        NodeMessageTarget target = FindNodeMessageTarget(c.Node);
        if (c.Expected == nullptr) {
            EXPECT_EQ(target.Path.str(), "") << c.Node;
            EXPECT_EQ(target.Why.Lead, "no node number given");
            continue;
        }
        EXPECT_EQ(target.Path.str(), bbs + "/" + c.Expected) << c.Ra << " " << c.Directory;
    }
}

// The BBS as a DOS machine leaves it on drive C:, its names in any case.
TEST_F(NodeMessage, ADosPathInConfigGoesThroughTheMappedDrive) {
    TempDir drive;
    std::filesystem::create_directories(drive.Path / "ra" / "nodemsg");
    drive.Write("ra/config.ra", ConfigRecord("C:\\RA\\NODEMSG\\"));
    drive.Write("ra/nodemsg/node7.ra", "an older message");
    EnvironmentScope dos({{"RA", "C:\\RA"}, {"QUILLO_DRIVE_C", drive.Path.string()}});
    Keys.Type("via drive C");
    Send();
    // The earlier file is replaced under its own name.
    EXPECT_EQ(drive.Read("ra/nodemsg/node7.ra"), Opening + "via drive C\r\n" + Closing);
    EXPECT_FALSE(drive.Exists("ra/nodemsg/NODE7.RA"));
    EXPECT_EQ(Window->FileName.str(), drive.File("ra/nodemsg/node7.ra"));
}

// What F10 says when it cannot send, on the 58 columns of the frame line a
// notice fills; the text stays, and the next F10 reads CONFIG.RA again.
TEST_F(NodeMessage, WhatCannotBeReadOrUsedIsToldAndTheTextStays) {
    // A BBS directory long enough that every path is cut.
    const std::string bbs = Bbs.File(std::string(40, 'b'));
    std::filesystem::create_directory(bbs);
    EnvironmentScope ra({{"RA", bbs}});
    const std::string config = bbs + "/CONFIG.RA";
    struct Case {
        const char* What;
        std::function<void()> Break;
        std::string Notice;
    };
    // The path cut from its left so that the notice fills 58 columns.
    auto cut = [&](const std::string& tail) {
        const std::size_t room = 58 - std::string(" NOT SENT - ").size() - tail.size();
        return " NOT SENT - ..." + config.substr(config.size() - room + 3) + tail;
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(config); }, cut(" not found")},
        {"a directory",
         [&] {
             std::filesystem::remove(config);
             std::filesystem::create_directory(config);
         },
         cut(" not a regular file")},
        {"too short", [&] { Write(config, ConfigRecord(Bbs.File("msg")).substr(0, 6330)); },
         cut(" too short")},
        // Cut at the NUL, the path would name another directory.
        {"a NUL in the directory", [&] { Write(config, ConfigRecord(Bbs.File("msg") + std::string("\0/x", 3))); },
         cut(" has a NUL in its directory text")},
        {"a drive without a mapping", [&] { Write(config, ConfigRecord("D:\\BBS\\MSG")); },
         " NOT SENT - Set QUILLO_DRIVE_D to the directory of drive D:"},
        {"a path too long", [&] { Write(config, ConfigRecord(Bbs.File(std::string(250, 'm')))); },
         " NOT SENT - path longer than 255 characters"},
    };
    EnvironmentScope unmapped({{"QUILLO_DRIVE_D", std::nullopt}});
    int line = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Break();
        Keys.Type(c.What);
        Keys.Extended(Scan::F10);
        Keys.Pause();
        Keys.Key(13);
        Keys.Key(9);  // ends the loop
        Process(*Window);
        EXPECT_EQ(ShownFrameLine(), c.Notice + std::string(59 - c.Notice.size(), ' '));
        EXPECT_EQ(Keys.ShownCells[CellOffset(10, 19) + 1], 0x1E);
        EXPECT_TRUE(Editor.SentMarker.empty());
        EXPECT_TRUE(Window->FileName.empty());
        EXPECT_EQ(Line(line++), c.What);
        std::filesystem::remove_all(config);
        Write(config, ConfigRecord(Bbs.File("msg")));
    }
    // Mended, the next F10 sends what was typed meanwhile.
    Send();
    EXPECT_EQ(Sent(), Opening + "missing\r\na directory\r\ntoo short\r\na NUL in the directory\r\n"
                                "a drive without a mapping\r\n"
                                "a path too long\r\n\r\n" + Closing);
    EXPECT_FALSE(Editor.SentMarker.empty());
}

TEST_F(NodeMessage, AnUnsetRaLooksInTheRootForConfigButNeverWritesThere) {
    unsetenv("RA");
    NodeMessageTarget target = FindNodeMessageTarget("7");
    EXPECT_TRUE(target.Path.empty());
    EXPECT_EQ(target.Why.Path, "/CONFIG.RA");
    EXPECT_EQ(target.Why.Tail, " not found");
    EXPECT_EQ(HaltCode([] { EndRunOnConfig(ReadConfigRecord()); }), 1);
    EXPECT_EQ(RowChars(4, 10, 34), " Error Reading /CONFIG.RA");
}

TEST_F(NodeMessage, AtTheEditorsStartAConfigThatCannotBeReadEndsTheRun) {
    struct Case {
        const char* What;
        std::string Ra;
        std::function<void()> Break;
        int Code;
        std::vector<std::string> Report;
    };
    EnvironmentScope unmapped({{"QUILLO_DRIVE_C", std::nullopt}});
    const std::string config = Bbs.File("CONFIG.RA");
    const std::string second = " Exiting with Errorlevel 1";
    const Case cases[] = {
        {"missing", Bbs.Path.string(), [&] { std::filesystem::remove(config); }, 1,
         {" Error Reading " + config, second}},
        {"a drive without a mapping", "C:\\RA", [] {}, 1,
         {" Error Reading C:\\RA\\CONFIG.RA", second, "Set QUILLO_DRIVE_C to the directory of drive C:"}},
        {"too short", Bbs.Path.string(), [&] { Bbs.Write("CONFIG.RA", std::string(100, 'x')); }, 100,
         {"quillomatic: I/O error 100 (read error) on " + config}},
        {"a NUL in the directory", Bbs.Path.string(),
         [&] { Bbs.Write("CONFIG.RA", ConfigRecord(std::string("msg\0", 4))); }, 1,
         {" Error Reading " + config, second, "CONFIG.RA has a NUL in its directory text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EnvironmentScope ra({{"RA", c.Ra}});
        c.Break();
        GotoXY(1, 1);
        try {
            EndRunOnConfig(ReadConfigRecord());
        } catch (const RunHalted& halted) {
            EXPECT_EQ(halted.Code, c.Code);
            EXPECT_EQ(halted.Report, c.Report);
        }
        // The lines go to the console as well, at the cursor.
        if (c.Code == 1) {
            for (std::size_t i = 0; i < c.Report.size(); ++i)
                EXPECT_EQ(RowChars(4 + static_cast<int>(i), 10, 9 + static_cast<int>(c.Report[i].size())), c.Report[i]);
        }
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
    }
}

TEST_F(NodeMessage, ASecondSendOverwritesWithoutReadingTheConfigAgain) {
    Keys.Type("first");
    Keys.Extended(Scan::F10);
    Keys.Key(9);
    Process(*Window);
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    Keys.Extended(Scan::Home);
    Keys.Type("F");
    Send();
    EXPECT_EQ(Sent(), Opening + "First\r\n" + Closing);
}

TEST_F(NodeMessage, AFailedSendIsNotReportedAsSent) {
    std::filesystem::remove(Bbs.Path / "msg");
    Keys.Type("lost?");
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Keys.Key(9);
    Process(*Window);
    EXPECT_TRUE(Editor.SentMarker.empty());
    std::string notice = " NOT SENT - cannot write ";
    EXPECT_EQ(ShownFrameLine().substr(0, notice.size()), notice);
    EXPECT_NE(ShownFrameLine().find("NODE7.RA"), std::string::npos);
    EXPECT_EQ(Keys.ShownCells[CellOffset(10, 19) + 1], 0x1E);
    EXPECT_EQ(Keys.ShownCells[CellOffset(68, 19) + 1], 0x1E);
    EXPECT_EQ(Line(1), "lost?");

    // Once the directory is there, the next F10 writes it.
    std::filesystem::create_directory(Bbs.Path / "msg");
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Run();
    EXPECT_EQ(Sent(), Opening + "lost?\r\n" + Closing);
    EXPECT_FALSE(Editor.SentMarker.empty());
    // The status line stands on a whole frame, the notice gone.
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to Node 7!" + std::string(18, '\xCD') + " Ln 1 Col 6 OVR ");
}

TEST_F(NodeMessage, AFailedWriteKeepsTheEarlierFileWhole) {
    Keys.Type("old");
    Send();
    std::string earlier = Sent();
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    SetLine(*List, 1, Text(59, 'n'));
    SetLine(*List, 2, Text(59, 'n'));
    Send();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(Sent(), earlier);
    EXPECT_TRUE(Editor.SentMarker.empty());
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Bbs.Path / "msg")) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(NodeMessage, TheSentFileIsNotLoadedBackWhenTheLoopStartsAgain) {
    Keys.Type("once");
    Keys.Extended(Scan::F10);
    Keys.Key(9);  // ends the loop; the run calls it again
    Process(*Window);
    Send();
    EXPECT_EQ(Line(1), "once");
    EXPECT_EQ(List->Count, 1);
    EXPECT_EQ(Sent(), Opening + "once\r\n" + Closing);
}

// The overview's A: the nodes picked before the run, no prompt, and F10
// writes each of them the very file a send to that node alone writes.
class ManyNodes : public SendingTest {
protected:
    void OpenFor(std::vector<Text> nodes) {
        List = NewLineList(700);
        Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
        Editor.SendTo = std::move(nodes);
        OpenWindow(*Window);
    }
};

TEST_F(ManyNodes, F10WritesEachNodeTheFileASingleSendWrites) {
    OpenFor({"2", "5", "9"});
    EXPECT_EQ(Editor.NodeNumberText, "2");
    EXPECT_EQ(RowChars(16, 27, 40), std::string(14, ' '));  // no prompt was shown
    Keys.Type("To everyone");
    SendAndWait();
    const std::string single = Opening + "To everyone\r\n" + Closing;
    for (const char* node : {"2", "5", "9"}) EXPECT_EQ(Bbs.Read(std::string("msg/NODE") + node + ".RA"), single) << node;
    EXPECT_FALSE(Editor.SentMarker.empty());
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to 3 nodes!" + std::string(16, '\xCD') + " Ln 1 Col 12 OVR ");

    // Sent again before any caller saw it: the frame line says whose it replaced.
    std::filesystem::remove(Bbs.Path / "msg/NODE5.RA");
    SendAndWait();
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to 3 nodes! Replaced unseen: 2, 9" + std::string(11, '\xCD'));
}

// Of the nodes written, those nobody is on are named under the key help.
TEST_F(ManyNodes, TheNodesWithoutACallerAreNamed) {
    WriteCallers(Bbs);
    OpenFor({"2", "3", "4"});
    Keys.Type("all of you");
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Keys.Key(9);
    std::string shown;
    Keys.OnKey = [&](PcKey key) {
        if (key.Char == 9) shown = RowChars(21, 9, 80);
    };
    Process(*Window);
    Keys.OnKey = nullptr;
    const std::string said = " Nodes 3, 4 have no caller now: the messages wait for the next ones. ";
    EXPECT_EQ(shown, said + std::string(72 - said.size(), ' '));
    for (const char* node : {"2", "3", "4"}) EXPECT_TRUE(Bbs.Exists(std::string("msg/NODE") + node + ".RA")) << node;
}

// Each node that cannot be written is named, the others are written, and
// nothing says sent.
TEST_F(ManyNodes, TheNodesNotSentToAreNamed) {
    OpenFor({"2", "5", "9", "12"});
    std::filesystem::create_directory(Bbs.Path / "msg/NODE5.RA");
    std::filesystem::create_directory(Bbs.Path / "msg/NODE12.RA");
    Keys.Type("partly");
    SendAndWait();
    const std::string lead = " NOT SENT to 5, 12 - cannot write ";
    EXPECT_EQ(ShownFrameLine().substr(0, lead.size()), lead);
    EXPECT_NE(ShownFrameLine().find("A: not a regular file "), std::string::npos) << ShownFrameLine();
    EXPECT_TRUE(Editor.SentMarker.empty());
    EXPECT_EQ(Bbs.Read("msg/NODE2.RA"), Opening + "partly\r\n" + Closing);
    EXPECT_EQ(Bbs.Read("msg/NODE9.RA"), Opening + "partly\r\n" + Closing);
    // Without CONFIG.RA none can go: the reason is the one a single send gives.
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    SendAndWait();
    const std::string none = " NOT SENT to 2, 5, 9, 12 - ";
    EXPECT_EQ(ShownFrameLine().substr(0, none.size()), none);
    EXPECT_NE(ShownFrameLine().find(" not found"), std::string::npos) << ShownFrameLine();
}

TEST_F(NodeMessage, ASendThatReplacesAMessageStillWaitingSaysSo) {
    Bbs.Write("msg/node7.ra", "not yet shown to the caller");
    Keys.Type("newer");
    SendAndWait();
    EXPECT_EQ(Bbs.Read("msg/node7.ra"), Opening + "newer\r\n" + Closing);
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to Node 7! It replaced one not yet seen." + std::string(4, '\xCD'));
    // Sent again before the caller saw it: the same.
    SendAndWait();
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to Node 7! It replaced one not yet seen." + std::string(4, '\xCD'));
    // The BBS has shown it and taken it away: the next one replaces nothing.
    std::filesystem::remove(Bbs.Path / "msg/node7.ra");
    SendAndWait();
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to Node 7!" + std::string(18, '\xCD') + " Ln 1 Col 6 OVR ");
}

// A message to a node nobody is on still goes and waits for the next
// caller: the row under the key help says so until the next key, then
// shows again what was there. To a node with a caller nothing is said.
TEST_F(SendingTest, ASendToANodeWithoutACallerSaysTheMessageWaits) {
    WriteCallers(Bbs);
    const struct {
        const char* Node;
        std::string Said;  // the row's 63 columns from the frame's left
    } cases[] = {
        {"3", " Node 3 has no caller now: the message waits for the next one. "},
        {"9", " Node 9 has no record in USERON.BBS: the message waits for a ca"},
        {"2", std::string(63, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node);
        Open(c.Node);
        RowAtKeys seen;
        Keys.OnKey = seen.Watch();
        Keys.Type("hello");
        Keys.Extended(Scan::F10);
        Keys.Pause();
        Keys.Key('!');
        Keys.Pause();
        Keys.Key(9);
        Process(*Window);
        Keys.OnKey = nullptr;
        ASSERT_EQ(seen.Rows.size(), 7u);  // hello, ! and Tab
        EXPECT_EQ(seen.Rows[5], c.Said);
        if (c.Said[1] != ' ') {
            EXPECT_EQ(seen.FirstAttrs[5], YellowOnBlue);
        }
        EXPECT_EQ(seen.Rows[6], std::string(63, ' '));
        EXPECT_EQ(Bbs.Read(std::string("msg/NODE") + c.Node + ".RA"), Opening + "hello\r\n" + Closing);
        DisposeEditWindow(Window);
        DisposeLineList(List);
        Window = nullptr;
        List = nullptr;
    }
}

// The monitor's notices: under the prompt before the frame is drawn, the
// cells under them coming back; then on the frame's top line before the
// target, the more urgent first, told shorter where the room is short and
// never cut, the least urgent (the target last) going first. The cursor
// and the attribute are the editor's throughout.
TEST_F(EditorTest, TheMonitorsNoticesStandBeforeTheTargetAndLeaveTheEditorAsItWas) {
    const ScreenNotice chat{{"Node 3 wants to chat! (since 14:05)", "Node 3 wants to chat!", "Chat: node 3"},
                            NoticeLook::Alarm};
    const ScreenNotice trouble{{"USERON.BBS not a regular file", "USERON.BBS not a file"}, NoticeLook::Plain};
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
    std::string under_prompt, after_prompt;
    Keys.Type("4");
    Keys.During([&] {
        ShowOutsideNotices(Editor, {chat, trouble});
        under_prompt = RowChars(17, 27, 80);
        ShowOutsideNotices(Editor, {});
        after_prompt = RowChars(17, 27, 80);
    });
    Keys.Pause();
    Keys.Type("\r");
    OpenWindow(*Window);
    EXPECT_EQ(under_prompt, " Node 3 wants to chat!   USERON.BBS not a file " + std::string(7, ' '));
    EXPECT_EQ(after_prompt, std::string(54, ' '));

    Keys.Type("typed");
    struct Case {
        const char* What;
        std::vector<ScreenNotice> Notices;
        std::string Right;  // columns 30 to 68
    };
    const std::string f(1, '\xCD');
    auto frame = [&](int n) { return std::string(static_cast<std::size_t>(n), '\xCD'); };
    const Case cases[] = {
        {"none", {}, frame(28) + " to Node 4 "},
        {"a chat request", {chat}, frame(4) + " Node 3 wants to chat! " + f + " to Node 4 "},
        {"and trouble: the target goes", {chat, trouble}, frame(1) + " Chat: node 3 " + f + " USERON.BBS not a file "},
    };
    std::vector<std::string> tops;
    std::string text;
    int x = 0, y = 0;
    Attr attr = 0;
    Keys.During([&] {
        x = WhereX(), y = WhereY();
        attr = TextAttr;
        for (const Case& c : cases) {
            ShowOutsideNotices(Editor, c.Notices);
            tops.push_back(RowChars(3, 30, 68));
            EXPECT_EQ(WhereX(), x);
            EXPECT_EQ(WhereY(), y);
            EXPECT_EQ(TextAttr, attr);
        }
        EXPECT_EQ(AttrAt(35, 3), AlarmNoticeAttr);
        EXPECT_EQ(AttrAt(50, 3), YellowOnBlue);
        text = Shown(1);
    });
    Keys.Pause();
    Run();
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(tops[i], cases[i].Right) << cases[i].What;
    EXPECT_EQ(text, "typed" + std::string(54, ' '));
    EXPECT_EQ(Line(1), "typed");
}

TEST_F(EditorTest, WaitingMessagesAreTheNodeFilesOfTheMessageDirectory) {
    for (const char* name : {"NODE3.RA", "node12.ra", "Node255.Ra", "NODE03.RA", "NODE1000.RA", "NODEX.RA",
                             "NODE.RA", "NODE7.RA.bak", "XNODE8.RA", "NODE9.RAX"})
        Bbs.Write(std::string("msg/") + name, "x");
    WaitingMessages waiting = FindWaitingMessages();
    EXPECT_EQ(waiting.Nodes, (std::vector<int>{3, 12, 255}));
    EXPECT_EQ(std::filesystem::path(waiting.Directory), std::filesystem::path(Bbs.File("msg/")));
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    EXPECT_EQ(FindWaitingMessages().Directory, "");
    EXPECT_EQ(FindWaitingMessages().Nodes, std::vector<int>{});
}

}  // namespace

}  // namespace quill
