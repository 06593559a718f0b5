// The frame's bottom line while the editor waits for a key: where the
// cursor stands and the typing mode, beside what the last send said, and
// the notices that hold the line until the next key.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "editor/window_view.h"
#include "draw/display.h"

namespace quill {

namespace {

const std::string Side(1, '\xCD');

std::string Sides(int n) { return std::string(static_cast<std::size_t>(n), '\xCD'); }

// Row 19 as a whole: the screen's blanks either side of the frame, its
// corners, and between them the 60 cells the status line draws.
std::string Row19(const std::string& between) {
    EXPECT_EQ(between.size(), 60u) << between;
    return std::string(8, ' ') + "\xD4" + between + "\xBE" + std::string(10, ' ');
}

// The frame's bottom side with the position at its right end.
std::string WithPosition(const std::string& position) {
    return Sides(59 - static_cast<int>(position.size())) + position + Side;
}

// The screen as the editor showed it at each wait the test looked at.
struct Looks {
    std::vector<std::string> Rows;
    std::vector<std::vector<Attr>> RowLooks;
};

class StatusLine : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open("7");
    }
    // Row 19 at the wait the script has come to, once typing has paused
    // there: the position follows the cursor then, not at every key.
    void Look() {
        Keys.Pause();
        Keys.During([this] {
            Seen.Rows.push_back(RowChars(19));
            Seen.RowLooks.push_back(RowAttrs(19));
            Top.push_back(RowChars(3));
        });
    }
    Attr Outside() const { return AttrAt(1, 19); }
    void Fill(int count) {
        for (int n = 1; n <= count; ++n) SetLine(*List, n, Text("line ") + Text(std::to_string(n)));
    }
    // A new window on a new list, as the next editor run has it.
    void Reopen() {
        DisposeEditWindow(Window);
        DisposeLineList(List);
        Open("7");
        Seen = {};
    }

    Looks Seen;
    std::vector<std::string> Top;
};

TEST_F(StatusLine, ShowsTheLineTheColumnAndTheModeAfterEachKey) {
    struct Case {
        const char* Name;
        std::vector<std::string> Text;  // or as many numbered lines
        int Numbered;
        std::function<void(MemoryBackend&)> Keys;
        std::string Position;
    };
    const Case cases[] = {
        {"fresh window", {}, 0, [](MemoryBackend&) {}, " Ln 1 Col 1 OVR "},
        {"typed", {}, 0, [](MemoryBackend& k) { k.Type("hello"); }, " Ln 1 Col 6 OVR "},
        {"Ins", {}, 0, [](MemoryBackend& k) { k.Type("ab"); k.Extended(Scan::Ins); }, " Ln 1 Col 3 INS "},
        {"Ins twice", {}, 0, [](MemoryBackend& k) { k.Extended(Scan::Ins); k.Extended(Scan::Ins); },
         " Ln 1 Col 1 OVR "},
        {"moved within the line", {"one two three"}, 0,
         [](MemoryBackend& k) { k.Extended(Scan::End); k.Extended(Scan::CtrlLeft); }, " Ln 1 Col 9 OVR "},
        {"moved down a line, the column kept", {"first", "second", "third"}, 0,
         [](MemoryBackend& k) { k.Type("ab"); k.Extended(Scan::Down); k.Extended(Scan::Down); },
         " Ln 3 Col 3 OVR "},
        {"Enter", {}, 0, [](MemoryBackend& k) { k.Type("word\r"); }, " Ln 2 Col 1 OVR "},
        {"Left past the start of a line", {"abc", "def"}, 0,
         [](MemoryBackend& k) { k.Extended(Scan::Down); k.Extended(Scan::Left); }, " Ln 1 Col 4 OVR "},
        {"a long text scrolled down", {}, 40,
         [](MemoryBackend& k) { for (int i = 0; i < 20; ++i) k.Extended(Scan::Down); }, " Ln 21 Col 1 OVR "},
        {"paged down", {}, 200, [](MemoryBackend& k) { for (int i = 0; i < 9; ++i) k.Extended(Scan::PgDn); },
         " Ln 136 Col 1 OVR "},
        {"paged down and back to the top", {}, 200,
         [](MemoryBackend& k) { k.Extended(Scan::PgDn); k.Extended(Scan::CtrlHome); }, " Ln 1 Col 1 OVR "},
        // The cursor waits on the spare column after a blank typed past a
        // full line; the column says where it shows.
        {"past a full line", {std::string(59, 'x')}, 0,
         [](MemoryBackend& k) { k.Extended(Scan::End); k.Type("  "); }, " Ln 1 Col 60 OVR "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        for (std::size_t n = 0; n < c.Text.size(); ++n) SetLine(*List, static_cast<int>(n) + 1, Text(c.Text[n]));
        Fill(c.Numbered);
        c.Keys(Keys);
        Look();
        Run();
        ASSERT_EQ(Seen.Rows.size(), 1u);
        EXPECT_EQ(Seen.Rows[0], Row19(WithPosition(c.Position)));
        // The position in the frame's colours, like the frame around it.
        EXPECT_EQ(Seen.RowLooks[0], AttrRuns({{8, Outside()}, {62, FieldAttr}, {10, Outside()}}));
    }
}

// Drawn after every key of a paste or a key held down, the place would cost
// each key many times its own bytes: it is drawn at most once a frame while
// keys stream in, and within a frame of the last key. A key after a pause
// of a frame or more draws it at once.
TEST_F(StatusLine, ThePositionFollowsWithinAFrameOfTheLastKey) {
    std::vector<std::int64_t> at;
    auto look = [&] {
        Keys.During([&] {
            Seen.Rows.push_back(RowChars(19));
            at.push_back(Keys.Now);
        });
    };
    // A typist's key, a while after the window was drawn.
    Keys.During([&] { Keys.Now += 1000; });
    Keys.Type("a");
    look();
    // Keys that come closer together.
    Keys.Type("bc");
    look();
    Keys.Pause();
    look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 3u);
    EXPECT_EQ(Seen.Rows[0], Row19(WithPosition(" Ln 1 Col 2 OVR ")));
    EXPECT_EQ(Seen.Rows[1], Row19(WithPosition(" Ln 1 Col 2 OVR "))) << "drawn in this frame already";
    EXPECT_EQ(Seen.Rows[2], Row19(WithPosition(" Ln 1 Col 4 OVR ")));
    EXPECT_LE(at[2] - at[1], KeysPauseMs);
}

// Keys that stream in 10 ms apart (a paste sent as keys): the first, after
// a pause, moves the position at once, the others leave it until they
// pause. Keys further apart (a key held down) move it each.
TEST_F(StatusLine, KeysThatStreamInMoveThePositionOnceTheyPause) {
    auto col = [](int n) { return std::string("\xCD Ln 1 Col ") + std::to_string(n) + " OVR "; };
    std::vector<std::string> streamed, apart;
    Keys.During([this] { Keys.Now += 1000; });
    for (int key = 0; key < 5; ++key) {
        Keys.Type("x");
        Keys.During([&] {
            streamed.push_back(RowChars(19, 52, 68));
            Keys.Now += KeysPauseMs - 6;
        });
    }
    Keys.Pause();
    Keys.During([&] { streamed.push_back(RowChars(19, 52, 68)); });
    for (int key = 0; key < 3; ++key) {
        Keys.Type("y");
        Keys.Pause();
        Keys.During([&] { apart.push_back(RowChars(19, 52, 68)); });
    }
    Run();
    EXPECT_EQ(streamed, (std::vector<std::string>{col(2), col(2), col(2), col(2), col(2), col(6)}));
    EXPECT_EQ(apart, (std::vector<std::string>{col(7), col(8), col(9)}));
}

TEST_F(StatusLine, AfterASendTheMarkerAndThePositionAreBothThere) {
    Keys.Type("hi");
    Keys.Extended(Scan::F10);
    Look();
    Keys.Extended(Scan::Ins);
    Look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 2u);
    const std::string marker = " Message Sent to Node 7!";
    EXPECT_EQ(Seen.Rows[0], Row19(Side + marker + Sides(18) + " Ln 1 Col 3 OVR " + Side));
    EXPECT_EQ(Seen.RowLooks[0],
              AttrRuns({{8, Outside()}, {2, FieldAttr}, {24, YellowOnBlue}, {36, FieldAttr}, {10, Outside()}}));
    EXPECT_EQ(Seen.Rows[1], Row19(Side + marker + Sides(18) + " Ln 1 Col 3 INS " + Side));
}

// What the send replaced fills the line: it is said until the next key,
// and then the marker stays with the position beside it.
TEST_F(StatusLine, WhatASendReplacedIsSaidUntilTheNextKey) {
    Bbs.Write("msg/NODE7.RA", "not yet shown to the caller");
    Keys.Type("newer");
    Keys.Extended(Scan::F10);
    Look();
    Keys.Type("!");
    Look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 2u);
    const std::string said = " Message Sent to Node 7! It replaced one not yet seen.";
    EXPECT_EQ(Seen.Rows[0], Row19(Side + said + Sides(5)));
    EXPECT_EQ(Seen.RowLooks[0],
              AttrRuns({{8, Outside()}, {2, FieldAttr}, {54, YellowOnBlue}, {6, FieldAttr}, {10, Outside()}}));
    // A key that changes the text takes the marker off as well.
    EXPECT_EQ(Seen.Rows[1], Row19(WithPosition(" Ln 1 Col 7 OVR ")));
}

// The marker says the text was sent only while it is what the send wrote:
// typing takes it off, taking the typing back puts it back, and a text an
// import replaced is no longer the one sent.
TEST_F(StatusLine, TheSentMarkerStandsOnlyWhileTheTextIsAsSent) {
    Bbs.Write("other.txt", "another text\r\n");
    const std::string marked = Side + " Message Sent to Node 7!" + Sides(18) + " Ln 1 Col 3 OVR " + Side;
    Keys.Type("hi");
    Keys.Extended(Scan::F10);
    Look();
    Keys.Type("!");
    Look();
    Keys.Key(Keys::Backspace);
    Look();
    Keys.Type("\r");
    Look();
    Keys.Extended(Scan::Up);
    Look();
    Keys.Extended(Scan::F9);
    Keys.Type(Bbs.File("other.txt") + "\r");
    Look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 6u);
    EXPECT_EQ(Seen.Rows[0], Row19(marked));
    EXPECT_EQ(Seen.Rows[1], Row19(WithPosition(" Ln 1 Col 4 OVR ")));
    EXPECT_EQ(Seen.Rows[2], Row19(marked));
    // In overwrite mode Enter moves on and changes nothing.
    EXPECT_EQ(Seen.Rows[3], Row19(Side + " Message Sent to Node 7!" + Sides(18) + " Ln 2 Col 1 OVR " + Side));
    EXPECT_EQ(Seen.Rows[4], Row19(Side + " Message Sent to Node 7!" + Sides(18) + " Ln 1 Col 1 OVR " + Side));
    EXPECT_EQ(Seen.Rows[5].find("Message Sent"), std::string::npos) << Seen.Rows[5];
    EXPECT_EQ(Line(1), "another text");
}

// A notice holds the whole line until the next key; that key is acted on
// as always, and the position comes back on the frame without the notice.
TEST_F(StatusLine, ANotSentNoticeHoldsTheLineUntilTheNextKey) {
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    Keys.Type("kept");
    Keys.Extended(Scan::F10);
    Look();
    Keys.Pause();  // a wait that ends without a key leaves the notice
    Look();
    Keys.Type("!");
    Look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 3u);
    const std::string notice = " NOT SENT - ";
    ASSERT_EQ(Seen.Rows[0].substr(9, notice.size()), notice);
    EXPECT_NE(Seen.Rows[0].find("CONFIG.RA not found"), std::string::npos) << Seen.Rows[0];
    EXPECT_EQ(Seen.Rows[0].find(" Ln "), std::string::npos) << Seen.Rows[0];
    EXPECT_EQ(Seen.RowLooks[0], AttrRuns({{8, Outside()}, {1, FieldAttr}, {59, YellowOnBlue}, {2, FieldAttr},
                                          {10, Outside()}}));
    EXPECT_EQ(Seen.Rows[1], Seen.Rows[0]);
    EXPECT_EQ(Seen.Rows[2], Row19(WithPosition(" Ln 1 Col 6 OVR ")));
    EXPECT_EQ(Line(1), "kept!");
}

// An import's notice waits for its own key; the position comes back after.
TEST_F(StatusLine, ComesBackAfterAnImportsNotice) {
    Keys.Type("ab");
    Keys.Extended(Scan::F9);
    Keys.Type("absent.txt\r");
    Look();  // the notice waits for its key: the status line has not run
    Keys.Key(' ');
    Look();
    Run();
    ASSERT_EQ(Seen.Rows.size(), 2u);
    EXPECT_EQ(Seen.Rows[0], Row19("File not found - press a key" + std::string(31, ' ') + Side));
    EXPECT_EQ(Seen.Rows[1], Row19(WithPosition(" Ln 1 Col 3 OVR ")));
}

// The monitor's notice on the frame's top line is not the status line's:
// the position goes on below it while it stays.
TEST_F(StatusLine, LeavesTheChatNoticeOnTheTopLineAlone) {
    Keys.During([this] { ShowOutsideNotices(Editor, {{{"Node 5 wants to chat!"}, NoticeLook::Alarm}}); });
    Keys.Type("abc");
    Look();
    Run();
    ASSERT_EQ(Top.size(), 1u);
    EXPECT_EQ(Top[0].substr(8, 62),
              "\xD5\xCD Quillomat Editor " + Sides(5) + " Node 5 wants to chat! " + Side + " to Node 7 " + Side +
                  "\xB8");
    EXPECT_EQ(Seen.Rows[0], Row19(WithPosition(" Ln 1 Col 4 OVR ")));
}

}  // namespace

}  // namespace quill
