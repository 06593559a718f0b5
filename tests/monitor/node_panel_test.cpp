// The node panel: node number, caller values, status texts and the
// waiting notice, at their cells and in their colours.
#include <gtest/gtest.h>

#include <string>

#include "bbs/node_record.h"
#include "console/console.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "support/console_fixture.h"

namespace quill {

namespace {

constexpr Attr ValueAttr = 0x70;  // black on light grey
// In the order of the expected arrays below: name, handle, baud, location, calls, status, wants
// chat.
constexpr int ValueRows[] = {8, 9, 10, 11, 12, 13, 14};

class NodePanel : public ConsoleTest {
protected:
    // The console must be up before the screen is drawn. The tests need the frame and labels in
    // place, since they also check that the panel leaves them alone.
    void SetUp() override {
        ConsoleTest::SetUp();
        DrawMainScreen();
    }
};

NodeRecord Caller() {
    NodeRecord r;
    r.Name = "Sandra Kowalski";
    r.Handle = "Sandy";
    r.Baud = 14400;
    r.Location = "Rotterdam, NL";
    r.Status = 2;
    r.WantsChat = 1;
    r.Calls = 212;
    return r;
}

// The 40 cells from column 30 to the frame.
std::string Value(int row) { return RowChars(row, 30, 69); }
// Fills up to the whole 40-cell field, so a comparison also fails on remains of an earlier value
// to the right of a short one.
std::string Padded(std::string_view value) {
    std::string padded(value);
    padded.resize(40, ' ');
    return padded;
}

// Column 24 is the divider and column 70 the right border, the two lines a value or a wipe could
// overrun. Cell 71 of row 8 lies just outside the frame and must still be as cleared.
void ExpectFrameIntact() {
    for (int row : ValueRows) {
        EXPECT_EQ(CharAt(24, row), 0xB3) << "row " << row;
        EXPECT_EQ(CharAt(70, row), 0xB3) << "row " << row;
        EXPECT_EQ(AttrAt(70, row), 0x7F) << "row " << row;
    }
    EXPECT_EQ(CharAt(71, 8), ' ');
    EXPECT_EQ(AttrAt(71, 8), 0x07);
}

void ExpectWaiting() {
    for (int row : ValueRows) {
        std::string expected(45, ' ');
        // Offset 8 from column 25 puts the 22 characters in columns 33 to 54, the span whose
        // colours are checked below.
        if (row == 10) expected.replace(8, 22, "** Waiting For Call **");
        EXPECT_EQ(RowChars(row, 25, 69), expected) << "row " << row;
    }
    // The asterisks and the spaces beside them are light red, the 16 characters of the text
    // between them red.
    EXPECT_EQ(RowAttrs(10, 33, 54), AttrRuns({{3, 0x7C}, {16, 0x74}, {3, 0x7C}}));
    // Only the background is set for the blanks; they stay light grey.
    for (int row : ValueRows)
        for (int column = 25; column <= 69; ++column) EXPECT_EQ(AttrAt(column, row) & 0x70, 0x70);
    ExpectFrameIntact();
}

TEST_F(NodePanel, ShowsTheCallerValuesBlackOnLightGrey) {
    // The second argument counts from zero, so 2 is shown as node 3.
    ShowNodeRecord(Caller(), 2);
    EXPECT_EQ(RowChars(6, 17, 21), " 3   ");
    EXPECT_EQ(RowAttrs(6, 18, 18), Attrs(1, 0x7A));
    const char* expected[] = {"Sandra Kowalski", "Sandy", "14400 bps", "Rotterdam, NL", "212",
                              "Reading/posting messages", "Yes"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Value(ValueRows[i]), Padded(expected[i])) << "row " << ValueRows[i];
        EXPECT_EQ(RowAttrs(ValueRows[i], 30, 69), Attrs(40, ValueAttr)) << "row " << ValueRows[i];
        EXPECT_EQ(RowChars(ValueRows[i], 25, 29), "     ");
    }
    ExpectFrameIntact();
    EXPECT_EQ(StatusTextOf(Caller()), "Reading/posting messages");
}

TEST_F(NodePanel, EmptyNameShowsOnlyTheWaitingNoticeWhateverFollowsIt) {
    // Puts a full set of values on the panel first, so the waiting notice has something to wipe.
    ShowNodeRecord(Caller(), 0);
    NodeRecordBytes bytes = EncodeNodeRecord(Caller());
    // The first byte is the length of the name. With it at zero the node counts as idle, even
    // though the old letters still follow in the record.
    bytes[0] = 0;  // "Sandra Kowalski" stays behind the length byte
    ShowNodeRecord(DecodeNodeRecord(bytes), 1);
    EXPECT_EQ(RowChars(6, 18, 20), "2  ");
    ExpectWaiting();
}

TEST_F(NodePanel, ACallerAfterAnIdleNodeWipesTheNotice) {
    ShowNodeRecord(NodeRecord{}, 0);
    NodeRecord r = Caller();
    // "300 bps" fills columns 30 to 36 of the notice's own row. Without a wipe, the rest of the
    // notice would remain in columns 37 to 54.
    r.Baud = 300;
    ShowNodeRecord(r, 1);
    EXPECT_EQ(Value(10), Padded("300 bps"));
    EXPECT_EQ(RowChars(10, 25, 29), "     ");
}

TEST_F(NodePanel, ShorterValuesLeaveNothingOfLongerOnes) {
    // Index 9 shows as the two-digit "10", so the "9" drawn next must also remove the old zero.
    ShowNodeRecord(Caller(), 9);
    NodeRecord r;
    r.Name = "Al";
    r.Handle = "";
    r.Baud = 0;
    r.Location = "X";
    r.Calls = 7;
    // Status 255 takes its text from the description, which is empty here, so the line must go
    // blank instead of keeping the previous status.
    r.Status = 255;
    r.WantsChat = 0;
    ShowNodeRecord(r, 8);
    EXPECT_EQ(RowChars(6, 18, 20), "9  ");
    const char* expected[] = {"Al", "", "0 bps", "X", "7", "", "No"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Value(ValueRows[i]), Padded(expected[i])) << "row " << ValueRows[i];
}

TEST_F(NodePanel, NumbersRunTheirWholeRange) {
    NodeRecord r = Caller();
    r.Baud = 65535;
    r.Calls = 65535;
    // 255 is the highest index a byte can hold. Adding one must give 256, not wrap to 0, and 65535
    // must not come out as a negative number.
    ShowNodeRecord(r, 255);
    EXPECT_EQ(RowChars(6, 18, 20), "256");
    EXPECT_EQ(Value(10), Padded("65535 bps"));
    EXPECT_EQ(Value(12), Padded("65535"));
}

TEST_F(NodePanel, StatusLineFollowsTheCode) {
    struct Case {
        std::uint8_t Status;
        const char* Description;
        const char* Shown;
    };
    // Codes 0 to 7 have fixed texts, 255 shows the record's own description, and the other codes
    // tried are reported by number. A description sent with 6 or 42 has no effect.
    const Case cases[] = {
        {0, "", "Browsing in Menus"},
        {1, "", "Uploading/Downloading"},
        {2, "", "Reading/posting messages"},
        {3, "", "In Door/External program"},
        {4, "", "Chatting with Sysop"},
        {5, "", "Answering Questionaire"},
        {6, "ignored", "In Real Time Chat"},
        {7, "", "New User Logon"},
        {255, "Playing Trade Wars", "Playing Trade Wars"},
        {255, "", ""},
        {8, "", "Unknown status 8"},
        {42, "ignored", "Unknown status 42"},
        {254, "", "Unknown status 254"},
    };
    for (const Case& c : cases) {
        NodeRecord r = Caller();
        r.Status = c.Status;
        r.StatusDescription = c.Description;
        // The panel is not redrawn between cases, so a short status also has to wipe a longer one
        // before it.
        ShowNodeRecord(r, 0);
        EXPECT_EQ(Value(13), Padded(c.Shown)) << "status " << int(c.Status);
        EXPECT_EQ(StatusTextOf(r), c.Shown);
    }
}

TEST_F(NodePanel, OnlyWantsChatOneIsYes) {
    // Ends on a second "Yes" to show that the line also changes back after a run of "No".
    const std::pair<std::uint8_t, const char*> cases[] = {{1, "Yes"}, {0, "No"}, {2, "No"}, {255, "No"}, {1, "Yes"}};
    for (const auto& [wants, shown] : cases) {
        NodeRecord r = Caller();
        r.WantsChat = wants;
        ShowNodeRecord(r, 0);
        EXPECT_EQ(Value(14), Padded(shown)) << "wants chat " << int(wants);
    }
}

TEST_F(NodePanel, EveryByteOfATextShowsAsItsGlyph) {
    NodeRecord r = Caller();
    // The length is given because a view made from the literal alone would stop at the zero byte.
    // The literal is split because a hex escape takes in following hex digits: "\x07B" would be
    // the single character 0x7B.
    r.Name = Text(std::string_view("A\x07" "B\x08" "C\x0A" "D\x0D" "E\x1B\x00\xFF", 12));
    r.Location = "J\x81rgen's \x01\x02";
    ShowNodeRecord(r, 0);
    EXPECT_EQ(Value(8), Padded(std::string_view("A\x07" "B\x08" "C\x0A" "D\x0D" "E\x1B\x00\xFF", 12)));
    EXPECT_EQ(RowAttrs(8, 30, 41), Attrs(12, ValueAttr));
    EXPECT_EQ(Value(11), Padded("J\x81rgen's \x01\x02"));
    EXPECT_EQ(Value(9), Padded("Sandy"));  // no line feed moved anything down
    // Byte 7 in the name must appear as a glyph and not sound the bell.
    EXPECT_EQ(Keys.Bells, 0);
}

TEST_F(NodePanel, ValuesStopAtTheFrame) {
    NodeRecordBytes bytes = EncodeNodeRecord(Caller());
    bytes[0] = 255;  // runs to the end of the record
    // Fills the record with running letters, starting with 'B' at index 1. The status bytes are
    // set afterwards because this loop would overwrite them.
    for (int i = 1; i < 214; ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    // Status 255 selects the description, whose length byte is at 103 and whose text starts at
    // 104. Its 108 characters are far more than the 40 cells available.
    bytes[101] = 255;
    bytes[103] = 108;
    ShowNodeRecord(DecodeNodeRecord(bytes), 0);
    std::string name;
    for (int i = 1; i <= 40; ++i) name.push_back(static_cast<char>('A' + i % 26));
    EXPECT_EQ(Value(8), name);
    EXPECT_EQ(Value(13), std::string(reinterpret_cast<const char*>(&bytes[104]), 40));
    ExpectFrameIntact();
    // A name running past the right edge would carry on at the left of the next row, so the start
    // of row 9 is checked too.
    EXPECT_EQ(RowChars(9, 9, 29), "\xB3 Handle...... \xB3     ");
}

TEST_F(NodePanel, ClearBoxLeavesItsRightColumnAndBottomRow) {
    TextAttr = 0x4E;
    // The right column and bottom row given are not cleared: the call covers columns 25 to 69 of
    // rows 8 to 14. The last argument is the background, so 0x4E becomes 0x7E.
    ClearBox(25, 8, 70, 15, 7);
    EXPECT_EQ(TextAttr, 0x7E);  // the background stays, the foreground untouched
    for (int row : ValueRows) EXPECT_EQ(RowAttrs(row, 25, 69), Attrs(45, 0x7E)) << "row " << row;
    ExpectFrameIntact();
    // Row 15 is the bottom row named in the call, and its double line must survive.
    EXPECT_EQ(CharAt(25, 15), 0xCD);
}

}  // namespace

}  // namespace quill
