// The wrap and the reformat reached through the command loop's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_fixture.h"

namespace quill {

namespace {

using Lines = std::vector<std::string>;

std::string Chars(int n, char ch) { return std::string(static_cast<std::size_t>(n), ch); }

// Each test queues its keys in Keys first, and nothing is acted on until Run() works through them.
// The checks after it read the list, the screen rows and the cursor as the last key left them.
class WrapKeys : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open();
    }
    // Reads as many lines as the list counts, empty ones included, so a comparison with it also
    // catches a stray line at the end.
    Lines Held() const {
        Lines lines;
        for (int n = 1; n <= List->Count; ++n) lines.push_back(Line(n));
        return lines;
    }
    // Row r is held against line r, so this fits only a window whose top line is 1. Rows past the
    // given lines must be blank, which shows up text left behind by a reformat. A line may have at
    // most 59 characters: the padding is an unsigned subtraction and would wrap round for a longer
    // one.
    void ExpectShown(const Lines& lines) {
        for (int r = 1; r <= 15; ++r) {
            std::string line = r <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r - 1)] : "";
            EXPECT_EQ(Shown(r), line + std::string(59 - line.size(), ' ')) << "row " << r;
        }
    }
};

const char* const Sentence =
    "Dear caller, the board goes down for its weekly upkeep at ten tonight, so please finish your "
    "downloads and log off before then. Thank you!";

TEST_F(WrapKeys, ALongTypedSentenceWrapsAtTheLineEndInEitherMode) {
    // The first line has 57 characters and " ten" would make it 61, past the 59 that fit; the
    // second has 56 and " before" would make 63. The third has 23, which leaves the cursor at
    // column 24.
    const Lines wrapped = {"Dear caller, the board goes down for its weekly upkeep at",
                           "ten tonight, so please finish your downloads and log off", "before then. Thank you!"};
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "overwrite");
        // List and window outlive a pass of the loop, so text, cursor and mode are all put back.
        // Ins toggles: the mode has to be off before it, or the key would switch insert off
        // instead of on.
        ClearLines(*List);
        Window->CurLine = Window->TopLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        Window->InsertMode = false;
        if (insert) Keys.Extended(Scan::Ins);
        Keys.Type(Sentence);
        Run();
        EXPECT_EQ(Held(), wrapped);
        ExpectShown(wrapped);
        EXPECT_EQ(Window->CurLine, 3);
        EXPECT_EQ(Window->CursorCol, 24);
    }
}

// The cases of the fault report: what is typed is what is stored, in the
// default overwrite mode as in insert mode.
TEST_F(WrapKeys, TypedTextIsStoredAsTypedWhereABlankFallsOnTheLineEnd) {
    struct Case {
        const char* Name;
        std::string Typed;
        Lines Stored;
    };
    // 58 characters, eleven whole words and "abc", so the next character typed lands in column 59,
    // the last one.
    const std::string abcd = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abc";
    // In the third case the added d completes a word in columns 56 to 59, and it still moves down
    // whole, leaving the 54 characters before it. In the last, 70 letters fit on no line: they
    // start a line of their own and are cut into 59 and 11.
    const Case cases[] = {
        {"a blank in the last column", abcd + " to status and more", {abcd, "to status and more"}},
        // The blanks past the first are kept as typed, the last column's one.
        {"three blanks at the line end", abcd + "   to", {abcd + " ", "to"}},
        {"a word ending in the last column", abcd + "d next", {abcd.substr(0, 54), "abcd next"}},
        {"a word longer than the line", "see " + Chars(70, 'w') + " end", {"see", Chars(59, 'w'), Chars(11, 'w') + " end"}},
    };
    for (bool insert : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(insert ? "insert, " : "overwrite, ") + c.Name);
            ClearLines(*List);
            Window->CurLine = Window->TopLine = 1;
            Window->ScreenRow = Window->CursorCol = 1;
            Window->InsertMode = insert;
            Keys.Type(c.Typed);
            Run();
            EXPECT_EQ(Held(), c.Stored);
            ExpectShown(c.Stored);
        }
    }
}

// A blank typed before the last word of a full line pushes that word
// down; the word typed next stands apart from both.
TEST_F(WrapKeys, AWordTypedAfterABlankThatPushedTheLineStandsApart) {
    const std::string front = Chars(51, 'a') + " bbbbb";  // 57 characters
    // The first line is exactly full: 57 characters, a blank in column 58 and the w in column 59.
    SetLines({(front + " w").c_str(), "next"});
    Keys.Extended(Scan::Ins);
    Keys.Extended(Scan::Home);
    // From column 1, 57 steps lead to column 58, the blank before the w. One more blank there
    // makes 60 characters, so the w goes down in front of "next", and "hi" then lands ahead of it.
    for (int i = 0; i < 57; ++i) Keys.Extended(Scan::Right);
    Keys.Type(" hi");
    Run();
    EXPECT_EQ(Held(), (Lines{front + " ", "hi w next"}));
    EXPECT_EQ(Window->CurLine, 2);
    EXPECT_EQ(Window->CursorCol, 3);
}

TEST_F(WrapKeys, TypingAtTheStartOfAFullLinePushesWordsDownThreeLines) {
    const std::string one = "one " + std::string(51, 'a') + " two";
    const std::string two = std::string(55, 'b') + " six";
    const std::string three = std::string(55, 'c') + " ten";
    SetLine(*List, 1, Text(one));
    SetLine(*List, 2, Text(two));
    SetLine(*List, 3, Text(three));
    Keys.Extended(Scan::Ins);
    Keys.Type("X");
    Run();
    const Lines pushed = {"Xone " + std::string(51, 'a'), "two " + std::string(55, 'b'), "six " + std::string(55, 'c'),
                          "ten"};
    EXPECT_EQ(Held(), pushed);
    ExpectShown(pushed);
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 2);
}

// The word goes in front of the next line, the cursor after it; typing on
// in overwrite mode then replaces what stands there, as it does anywhere.
TEST_F(WrapKeys, OverwriteAtTheLastColumnMovesTheWordInFrontOfTheNextLine) {
    // 59 characters, with the o in the last column. End stops one past it, hence the Left.
    SetLine(*List, 1, Text(std::string(53, 'a') + " hello"));
    SetLine(*List, 2, "abcdefgh ij");
    Keys.Extended(Scan::End);
    Keys.Extended(Scan::Left);  // back onto the o
    Keys.Type("x");
    Keys.Key(9);  // Tab ends the loop, to look
    // Process is called directly so that the state between the two bursts of typing can be
    // checked; Run then goes on from the same cursor.
    Process(*Window);
    EXPECT_EQ(Held(), (Lines{std::string(53, 'a'), "hellx abcdefgh ij"}));
    ExpectShown(Held());
    EXPECT_EQ(Window->CurLine, 2);
    EXPECT_EQ(Window->CursorCol, 6);
    Keys.Type("yz");
    Run();
    // The cursor stood on the blank after "hellx", so y replaces that blank and z the a.
    EXPECT_EQ(Held(), (Lines{std::string(53, 'a'), "hellxyzbcdefgh ij"}));
    EXPECT_EQ(Window->CursorCol, 8);
}

TEST_F(WrapKeys, CtrlBackspaceMovesTheLastWordDown) {
    SetLines({"hello world", "foo bar"});
    Keys.Extended(Scan::Ins);
    Keys.Extended(Scan::End);
    Keys.Key(0x7F);
    Keys.Type("s");
    Run();
    // The moved word is set off from "foo" by a blank and the cursor stops right behind it, so the
    // s joins "world".
    EXPECT_EQ(Held(), (Lines{"hello", "worlds foo bar"}));
    EXPECT_EQ(Window->CurLine, 2);
    EXPECT_EQ(Window->CursorCol, 7);
}

TEST_F(WrapKeys, EnterInInsertModeSplitsAtTheCursor) {
    struct Case {
        const char* Name;
        int Rights;  // from column 1
        Lines After;
    };
    // Two steps right stand on the blank, which goes down with "cd". Past the end there is nothing
    // to carry over: Enter opens an empty line, and the first line is not padded out to the
    // cursor.
    const Case cases[] = {
        {"before the blank", 2, {"ab", " cd", "next"}},
        {"inside the first word", 1, {"a", "b cd", "next"}},
        {"just past the end", 5, {"ab cd", "", "next"}},
        {"far past the end", 20, {"ab cd", "", "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        SetLines({"ab cd", "next"});
        Window->CurLine = Window->TopLine = 1;
        Window->ScreenRow = Window->CursorCol = 1;
        Window->InsertMode = true;
        for (int i = 0; i < c.Rights; ++i) Keys.Extended(Scan::Right);
        Keys.Key(13);
        Run();
        EXPECT_EQ(Held(), c.After);
        ExpectShown(c.After);
        EXPECT_EQ(Window->CurLine, 2);
        EXPECT_EQ(Window->CursorCol, 1);
    }
}

TEST_F(WrapKeys, AltBAndAltJReformatFromTheCurrentLineAndAltGTheWholeText) {
    struct Case {
        const char* Name;
        std::uint8_t Scan;
        Lines After;
    };
    // Alt-B and Alt-J stop at the empty line, so "six seven" and "eight" stay apart, and "top"
    // above the cursor is left alone. Alt-G joins the lines on both sides of the empty line but
    // keeps that line as the break.
    const Case cases[] = {
        {"Alt-B", Scan::AltB, {"top", "one two three four five", "", "six seven", "eight"}},
        {"Alt-J", Scan::AltJ, {"top", "one two three four five", "", "six seven", "eight"}},
        {"Alt-G", Scan::AltG, {"top one two three four five", "", "six seven eight"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        SetLines({"top", "one two", "three four", "five", "", "six seven", "eight"});
        Window->CurLine = 2;
        Window->ScreenRow = 2;
        Window->CursorCol = 4;
        Keys.Extended(c.Scan);
        Run();
        EXPECT_EQ(Held(), c.After);
        ExpectShown(c.After);
        EXPECT_EQ(Window->CurLine, 2);
        EXPECT_EQ(Window->CursorCol, 4);
    }
}

TEST_F(WrapKeys, AWrapThatWouldNeedALinePastTheListIsRefused) {
    for (int n = 1; n <= 700; ++n) SetLine(*List, n, Text(std::string(53, 'a') + " hello"));
    Window->TopLine = 684;
    Window->CurLine = 698;
    Window->ScreenRow = 15;
    Keys.Extended(Scan::Ins);
    Keys.Type("x");
    Keys.Pause();
    Run();
    EXPECT_EQ(List->Count, 700);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(Line(698), std::string(53, 'a') + " hello");
    EXPECT_EQ(Line(700), std::string(53, 'a') + " hello");
    EXPECT_EQ(Window->CurLine, 698);
}

}  // namespace

}  // namespace quill
