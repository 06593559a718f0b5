// NODE<n>.RA: its bytes, where it goes, and what a failed send says.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "editor/editor_fixture.h"
#include "editor/node_message.h"

namespace quill {

namespace {

// Drives the editor with queued keys and compares the node file it writes, byte for byte, with
// framing spelled out here independently of the sender. Keys and list contents have to be in place
// before Send, which queues F10 and runs the command loop. Tests that need to look or change
// something between two sends queue Tab and call Process themselves. The BBS directory is the
// shared state: removing CONFIG.RA or msg is how a test makes a send fail.
const std::string Crlf = "\r\n";
// The literal is split after \x06 because A is a hex digit: joined, the escape would read as
// \x06A.
const std::string Opening = "\x0C" + Crlf +
                            "\x0B[0B Message to:\x0B[0E \x06" "A \x0B[0B From The Sysop Via \x0B[0DQuillomatic" + Crlf +
                            "\x0B[01" + std::string(78, '\xC4') + Crlf + Crlf + "\x0B[0F" + Crlf + Crlf;
const std::string Closing = "\x0B[0A" + Crlf + Crlf + "Press <\xC4\xC4\xD9 to Continue\x01" + Crlf;

class NodeMessage : public EditorTest {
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
    // The frame's bottom line as last shown, the 59 columns a notice uses.
    std::string ShownFrameLine() const { return CellChars(Keys.ShownCells, 19, 10, 68); }
};

TEST_F(NodeMessage, AnEmptyTextGivesTheFramingAlone) {
    LineList* empty = NewLineList(700);
    EXPECT_EQ(NodeMessageBytes(*empty), Opening + Closing);
    // 162 bytes of opening and 33 of closing.
    EXPECT_EQ(NodeMessageBytes(*empty).size(), 195u);
    DisposeLineList(empty);
}

TEST_F(NodeMessage, F10OnAnUntouchedWindowSendsItsOneEmptyLine) {
    // An untouched window already holds one stored empty line, so a bare CR LF stands between the
    // framing parts, unlike the empty list above.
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
    // Reading goes one slot past the count. With slots 1 and 3 set the count is 2, so slot 3 is
    // still reached; slot 5 is not.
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
    // Capacity and count are both 2 here, so reading one past the count would leave the list.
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
    const char* Ra;
    const char* Directory;
    const char* Node;
    const char* Expected;  // relative to the BBS directory, "" for the root
};

TEST_F(NodeMessage, ThePathJoinsDirectoryAndNodeNumber) {
    std::string bbs = Bbs.Path.string();
    // Rows one and two differ only in trailing slashes, which must not change the resulting path.
    const PathCase cases[] = {
        {"", "msg", "5", "msg/NODE5.RA"},
        {"/", "msg/", "5", "msg/NODE5.RA"},
        {"", "", "5", "/NODE5.RA"},
        {"", "msg", "", "msg/NODE.RA"},
        {"", "msg", "105", "msg/NODE105.RA"},
    };
    for (const PathCase& c : cases) {
        setenv("RA", (bbs + c.Ra).c_str(), 1);
        std::string directory = std::string(c.Directory).empty() ? "" : bbs + "/" + c.Directory;
        Bbs.Write("CONFIG.RA", ConfigRecord(directory));
        std::string expected = std::string(c.Directory).empty() ? c.Expected : bbs + "/" + c.Expected;
        EXPECT_EQ(ReadConfig(c.Node).str(), expected) << c.Ra << " " << c.Directory;
    }
}

TEST_F(NodeMessage, AnUnsetRaLooksInTheRoot) {
    unsetenv("RA");
    EXPECT_EQ(HaltCode([] { ReadConfig("7"); }), 1);
    EXPECT_EQ(RowChars(4, 10, 34), " Error Reading /CONFIG.RA");
}

TEST_F(NodeMessage, AMissingConfigEndsTheRunWithTwoLines) {
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    // Cursor position 1,1 is relative to the window, so the report starts at screen column 10, row
    // 4.
    GotoXY(1, 1);
    EXPECT_EQ(HaltCode([&] { Send(); }), 1);
    std::string first = " Error Reading " + Bbs.File("CONFIG.RA");
    EXPECT_EQ(RowChars(4, 10, 9 + static_cast<int>(first.size())), first);
    EXPECT_EQ(RowChars(5, 10, 35), " Exiting with Errorlevel 1");
}

TEST_F(NodeMessage, AShortConfigIsAReadError) {
    // A file that exists but ends early halts with 100, where a missing one halts with 1.
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")).substr(0, 6330));
    EXPECT_EQ(HaltCode([&] { Send(); }), 100);
}

TEST_F(NodeMessage, ASecondSendOverwritesWithoutReadingTheConfigAgain) {
    Keys.Type("first");
    Keys.Extended(Scan::F10);
    Keys.Key(9);
    Process(*Window);
    // With the file gone, a second read would halt the run, so a completed send proves the path
    // was kept.
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    Keys.Extended(Scan::Home);
    // Typed over the f after Home, giving "First" and not "Ffirst".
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
    // The byte after a cell's character is its attribute; both ends of the 59 columns are checked.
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
    EXPECT_EQ(ShownFrameLine(), "\xCD Message Sent to Node 7!" + std::string(34, '\xCD'));
}

TEST_F(NodeMessage, AFailedWriteKeepsTheEarlierFileWhole) {
    Keys.Type("old");
    Send();
    std::string earlier = Sent();
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills the process; ignored, it lets the oversized write fail with an
    // error instead.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The new message needs 195 + 2 * 61 = 317 bytes, so it runs into the limit partway. Only the
    // soft limit is lowered, which lets it be raised again afterwards.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    SetLine(*List, 1, Text(59, 'n'));
    SetLine(*List, 2, Text(59, 'n'));
    Send();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(Sent(), earlier);
    // The first send had set the marker, so the failed one must have cleared it.
    EXPECT_TRUE(Editor.SentMarker.empty());
    // One entry means the failed write left no partial file beside the old one.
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
    // Had the file been loaded, the framing lines would raise the count above 1.
    EXPECT_EQ(List->Count, 1);
    EXPECT_EQ(Sent(), Opening + "once\r\n" + Closing);
}

}  // namespace

}  // namespace quill
