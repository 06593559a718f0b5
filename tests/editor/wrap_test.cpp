/*
 * Checks how words move between the stored lines of a text when a line is wrapped, split or
 * reformatted. A test loads lines into the list, places the cursor, calls one routine on the
 * window and reads back the lines, often with the cursor or the screen rows. The cases of a table
 * share one fixture, so list and window carry over from case to case and the list is cleared
 * before the next load. Three limits recur: 60 columns across the text area, 59 characters in a
 * full line and 700 lines in the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_window.h"
#include "editor/wrap.h"
#include "runtime/memory.h"

namespace quill {

namespace {

// A line as the edit loop stores it after the key that did not fit, and the
// cursor the field editor left.
struct WrapCase {
    const char* Name;
    Lines Before;
    // Both count from 1, so a cursor just after n characters is at column n + 1: 12 for "hello
    // world".
    int Line, Column;
    // The whole text after the wrap, so a line added or lost fails the case as well as a misplaced
    // word.
    Lines After;
    int LineAfter, ColumnAfter;
};

// With a blank and a five-letter word this makes 53 + 1 + 5 = 59 characters, exactly a full line;
// a six-letter word makes it one too long.
const std::string A53 = Chars(53, 'a');

// Runs one case on a fresh text: the wrap, then the text and the cursor.
class WrapTest : public EditorWindowTest {
protected:
    void ExpectWrap(const WrapCase& c) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Load(c.Before);
        Place(c.Line, c.Column);
        WordWrap(Window);
        EXPECT_EQ(Held(), c.After);
        EXPECT_EQ(Window.CurLine, c.LineAfter);
        EXPECT_EQ(Window.CursorCol, c.ColumnAfter);
        // Row 1 shows line TopLine. A wrap that moved CurLine down without ScreenRow would pass
        // the checks above and fail here.
        EXPECT_EQ(Window.ScreenRow, Window.CurLine - Window.TopLine + 1);
    }
};

// The cursor's new column is the old one less the column of the blank at the break. After 54 a's
// the blank is at column 55, so a cursor at 58 in "hxelo" lands on 58 - 55 = 3 of the next line. A
// cursor on that blank or before it keeps its place. Without a blank the break comes after column
// 59, so 61 becomes 2.
TEST_F(WrapTest, InsertModeMovesTheLastWordAndCascadesUntilALineFits) {
    // One push may not be enough for a line. In the last case "abc" goes in front of 56 c's and
    // "d", which makes 4 + 56 + 2 = 62; giving up "d" leaves 60, still one too many, so the c's go
    // down as well.
    const WrapCase cases[] = {
        {"the last column filled at the end of the text", {A53 + " hello"}, 1, 60, {A53, "hello"}, 2, 6},
        {"typed past a full last line", {A53 + " hellox"}, 1, 61, {A53, "hellox"}, 2, 7},
        {"typed inside a full line: the push goes down three lines",
         {"typed " + Chars(48, 'b') + " tail1", Chars(53, 'c') + " tail2", Chars(53, 'd') + " tail3", "end"}, 1, 6,
         {"typed " + Chars(48, 'b'), "tail1 " + Chars(53, 'c'), "tail2 " + Chars(53, 'd'), "tail3 end"}, 1, 6},
        {"cursor inside the moved word follows it", {Chars(54, 'a') + " hxelo", "world"}, 1, 58,
         {Chars(54, 'a'), "hxelo world"}, 2, 3},
        {"cursor inside the moved word at the end of the text", {Chars(54, 'a') + " hxelo"}, 1, 58,
         {Chars(54, 'a'), "hxelo"}, 2, 3},
        {"cursor on the last character of the moved word", {Chars(54, 'a') + " hello", "world"}, 1, 60,
         {Chars(54, 'a'), "hello world"}, 2, 5},
        {"cursor on the blank before the moved word stays", {Chars(50, 'a') + " abc hello", "world"}, 1, 55,
         {Chars(50, 'a') + " abc", "hello world"}, 1, 55},
        {"a long word typed at the end goes down one line", {"see " + Chars(56, 'u')}, 1, 61,
         {"see", Chars(56, 'u')}, 2, 57},
        {"a line without a blank gives up what passes the line", {Chars(60, 'z')}, 1, 61, {Chars(59, 'z'), "z"}, 2, 2},
        {"typed at the end of a full line: the next line's word stays apart", {A53 + " hellox", "world"}, 1, 61,
         {A53, "hellox world"}, 2, 7},
        {"a next line beginning with a blank takes the word as it is", {A53 + " hellox", " indented"}, 1, 61,
         {A53, "hellox indented"}, 2, 7},
        {"an empty next line takes the word without a blank", {A53 + " hellox", "", "after"}, 1, 61,
         {A53, "hellox", "after"}, 2, 7},
        {"no line of the cascade stays longer than the line", {"xy " + Chars(53, 'b') + " abc", Chars(56, 'c') + " d"}, 1,
         2, {"xy " + Chars(53, 'b'), "abc", Chars(56, 'c') + " d"}, 1, 2},
    };
    for (const WrapCase& c : cases) ExpectWrap(c);
}

TEST_F(WrapTest, TheWrappedTextIsRedrawn) {
    Load({A53 + " hellox"});
    Place(1, 61);
    WordWrap(Window);
    EXPECT_EQ(RowChars(4, 10, 69), A53 + Chars(7, ' '));
    EXPECT_EQ(RowChars(5, 10, 69), "hellox" + Chars(54, ' '));
}

TEST_F(WrapTest, CtrlBackspaceMovesTheLastWordOfALineThatIsNotFull) {
    // The same routine takes a word from a line that still has room, unless it is the line's
    // single word. The blank in "hello world" is at column 6, so a cursor at 12 goes to 6 and one
    // at 13 goes to 7.
    const WrapCase cases[] = {
        {"cursor at the end", {"hello world", "foo bar"}, 1, 12, {"hello", "world foo bar"}, 2, 6},
        {"cursor at the start", {"hello world", "foo bar"}, 1, 1, {"hello", "world foo bar"}, 1, 1},
        {"on the last line", {"hello world"}, 1, 12, {"hello", "world"}, 2, 6},
        {"a single word stays, and so does the cursor after it", {"hello", "foo"}, 1, 6, {"hello", "foo"}, 1, 6},
        {"the cursor keeps its distance past the moved word", {"hello world"}, 1, 13, {"hello", "world"}, 2, 7},
    };
    for (const WrapCase& c : cases) ExpectWrap(c);
}

// The wrap never types over the next line: in overwrite mode too the word
// goes in front of it, and the push goes on down while a line is too long.
TEST_F(WrapTest, OverwriteModeMovesTheWordInFrontOfTheNextLineAsInsertModeDoes) {
    // These 59 characters still fit the line, but the cursor has reached column 60, and the word
    // moves all the same.
    const std::string full = A53 + " hellx";  // the x typed into the last column
    // In the case of the 59 c's, "hellx" in front of them makes 65, so they go down; in front of
    // "last" they make 64, so "last" goes down to a new line.
    const WrapCase cases[] = {
        {"before a longer line", {full, "abcdefgh ij"}, 1, 60, {A53, "hellx abcdefgh ij"}, 2, 6},
        {"at the end of the text", {full}, 1, 60, {A53, "hellx"}, 2, 6},
        {"before a shorter line", {full, "ab"}, 1, 60, {A53, "hellx ab"}, 2, 6},
        {"before an empty line", {full, "", "after"}, 1, 60, {A53, "hellx", "after"}, 2, 6},
        {"down as far as it takes", {full, Chars(59, 'c'), "last"}, 1, 60,
         {A53, "hellx", Chars(59, 'c'), "last"}, 2, 6},
        {"typed just past a full line", {A53 + " hellox"}, 1, 61, {A53, "hellox"}, 2, 7},
        {"typed past a blank after a full line", {A53 + " hello y", "next"}, 1, 62, {A53 + " hello", "y next"}, 2, 2},
        {"Ctrl-Backspace inside the line", {"one two", "three"}, 1, 2, {"one", "two three"}, 1, 2},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Load(c.Before);
        // False is overwrite mode, which ExpectWrap has no way to pass on, so its steps are
        // repeated here without the screen row.
        Place(c.Line, c.Column, false);
        WordWrap(Window);
        EXPECT_EQ(Held(), c.After);
        EXPECT_EQ(Window.CurLine, c.LineAfter);
        EXPECT_EQ(Window.CursorCol, c.ColumnAfter);
    }
}

struct FitCase {
    const char* Name;
    int Count;  // lines held, each a full line with one blank near its end
    int Short;  // a short line there, 0 for none
    int Line;
    bool Insert;
    bool Fits;
};

TEST_F(WrapTest, TheFitTestRefusesAWrapThatNeedsALinePastTheList) {
    const std::string full = A53 + " hello";
    const FitCase cases[] = {
        {"last line of a full list", 700, 0, 700, true, false},
        {"a cascade that would run past line 700", 700, 0, 698, true, false},
        {"the last free line", 699, 0, 699, true, true},
        {"a cascade that ends on a short line", 700, 2, 1, true, true},
        {"overwrite on line 700", 700, 0, 700, false, false},
        {"overwrite on line 699 pushes on down as well", 700, 0, 699, false, false},
        {"overwrite on line 699 before a short line", 700, 700, 699, false, true},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        // Comes first, because the two SetLine calls below replace lines made here.
        Fill(c.Count, full);
        if (c.Short > 0) SetLine(*List, c.Short, "short");
        SetLine(*List, c.Line, Text(full + "x"));
        Place(c.Line, 61, c.Insert);
        EXPECT_EQ(WrapFits(Window), c.Fits);
        if (!c.Fits) {
            // Even called regardless, the wrap leaves a full list alone.
            Lines before = Held();
            WordWrap(Window);
            EXPECT_EQ(Held(), before);
            EXPECT_EQ(Window.CurLine, c.Line);
        }
    }
}

TEST_F(WrapTest, TheFitTestFollowsTheCascadeThroughAGap) {
    // A slot left empty inside the text, as a refused line copy leaves it.
    Fill(699, "x");
    SetLine(*List, 1, Text(A53 + " hellox"));
    SetLine(*List, 2, Text(Chars(52, 'c') + " tail2"));
    {
        // With no memory to give, SetLine cannot copy the line and slot 3 is left empty. The scope
        // closes before the wrap, which has lines of its own to store.
        FreeMemoryScope none(0);
        SetLine(*List, 3, "lost");
    }
    ASSERT_FALSE(HasLine(*List, 3));
    ASSERT_EQ(List->Count, 699);
    Place(1, 61);
    // With 699 lines there is room for one more, and the cascade needs just that one, because it
    // ends at the gap.
    EXPECT_TRUE(WrapFits(Window));
    WordWrap(Window);
    EXPECT_EQ(List->Count, 700);
    EXPECT_EQ(GetLine(*List, 2), "hellox " + Chars(52, 'c'));
    EXPECT_EQ(GetLine(*List, 3), "tail2");
    EXPECT_FALSE(HasLine(*List, 4));
    EXPECT_EQ(GetLine(*List, 5), "x");
}

struct SplitCase {
    const char* Name;
    std::string Line;
    // Column of the first character that goes to the new line; past the end of the text the new
    // line is empty.
    int Column;
    Lines After;
};

TEST_F(WrapTest, SplitLineCutsAtTheCursor) {
    // Unlike a wrap, a split keeps the blank at the cut: column 3 of "ab cd" gives "ab" and " cd".
    const SplitCase cases[] = {
        {"inside a word", "ab cd", 2, {"a", "b cd", "next"}},
        {"just before a blank", "ab cd", 3, {"ab", " cd", "next"}},
        {"at the start", "ab cd", 1, {"", "ab cd", "next"}},
        {"just past the end", "ab cd", 6, {"ab cd", "", "next"}},
        {"far past the end", "ab cd", 40, {"ab cd", "", "next"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Load({c.Line, "next"});
        Place(1, c.Column);
        SplitLine(Window);
        EXPECT_EQ(Held(), c.After);
        EXPECT_EQ(Window.CurLine, 1);
    }
}

TEST_F(WrapTest, SplitLineOnAFullListKeepsTheLineWhole) {
    Fill(700, "ab cd");
    Place(1, 3);
    SplitLine(Window);
    EXPECT_EQ(List->Count, 700);
    EXPECT_EQ(GetLine(*List, 1), "ab cd");
    EXPECT_EQ(GetLine(*List, 700), "ab cd");
}

struct ReformatCase {
    const char* Name;
    Lines Before;
    int Start;
    Lines After;
    // The value returned: how many lines the paragraph takes afterwards, 1 for an empty start line
    // too.
    int Spanned;
};

TEST_F(WrapTest, ReformatParagraphPullsWordsUpToTheParagraphEnd) {
    const std::string a50 = Chars(50, 'a');
    // Alone on its line, "abcdefgh" counts 9 and 50 + 1 + 9 = 60 is too much; with "ij" after it,
    // it counts 8, and 59 fits.
    const ReformatCase cases[] = {
        {"three short lines, an empty line and another paragraph",
         {"one two", "three four", "five", "", "six seven", "eight"}, 1,
         {"one two three four five", "", "six seven", "eight"}, 1},
        {"a line beginning with a blank is never pulled up", {"one two", " indented", "more"}, 1,
         {"one two", " indented", "more"}, 1},
        {"the paragraph ends before a line beginning with a blank", {"one", "two", " three", "four"}, 1,
         {"one two", " three", "four"}, 1},
        {"the last word of a line counts one more: 50 + 1 + 9 does not fit", {a50, "abcdefgh"}, 1,
         {a50, "abcdefgh"}, 2},
        {"the last word of a line counts one more: 50 + 1 + 8 fits", {a50, "abcdefg"}, 1, {a50 + " abcdefg"}, 1},
        {"a word with more after it counts its own length", {a50, "abcdefgh ij"}, 1, {a50 + " abcdefgh", "ij"}, 2},
        {"words are pulled across several lines", {a50, "bb cc", "dd ee"}, 1, {a50 + " bb cc dd", "ee"}, 2},
        {"an empty start line is left alone", {"", "one", "two"}, 1, {"", "one", "two"}, 1},
        {"from the line given, not before it", {"keep this", "one", "two", "", "x"}, 2,
         {"keep this", "one two", "", "x"}, 1},
        {"a single last line", {"one", "two"}, 2, {"one", "two"}, 1},
    };
    for (const ReformatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Load(c.Before);
        Place(2, 4);
        EXPECT_EQ(ReformatParagraph(Window, c.Start), c.Spanned);
        EXPECT_EQ(Held(), c.After);
        EXPECT_EQ(Window.CurLine, 2);
        EXPECT_EQ(Window.CursorCol, 4);
    }
}

TEST_F(WrapTest, ReformatAllGoesFromParagraphToParagraph) {
    Load({"one", "two", "", "three", "four", " five", "six", "", ""});
    Place(4, 3);
    ReformatAll(Window);
    // " five" begins with a blank, so it is not pulled up to "three four" but opens a paragraph
    // that takes in "six". Empty lines stay where they separate or end the text.
    EXPECT_EQ(Held(), (Lines{"one two", "", "three four", " five six", "", ""}));
    EXPECT_EQ(Window.CurLine, 4);
    EXPECT_EQ(Window.CursorCol, 3);
    EXPECT_EQ(RowChars(4, 10, 69), "one two" + Chars(53, ' '));
    EXPECT_EQ(RowChars(7, 10, 69), " five six" + Chars(51, ' '));
}

struct LongLineCase {
    const char* Name;
    std::string Text;
    // Stored is what the list line receives, Rest what remains in the caller's text.
    std::string Stored, Rest;
};

TEST_F(WrapTest, SplitLongLineCutsAtTheLastBlankWithinTheLine) {
    // In the third case the blanks are at columns 59 to 62. The cut falls on 59, the last blank
    // within the line, and the three after it go too, so the rest begins with a c.
    const LongLineCase cases[] = {
        {"last blank at column 50", Chars(30, 'a') + " " + Chars(18, 'b') + " " + Chars(20, 'c'),
         Chars(30, 'a') + " " + Chars(18, 'b'), Chars(20, 'c')},
        {"blanks before the cut are trimmed", Chars(45, 'a') + "     " + Chars(20, 'c'), Chars(45, 'a'), Chars(20, 'c')},
        {"blanks after the cut are dropped", Chars(58, 'a') + "    " + Chars(8, 'c'), Chars(58, 'a'), Chars(8, 'c')},
        {"no blank: cut after column 59", Chars(70, 'z'), Chars(59, 'z'), Chars(11, 'z')},
        {"a 50-character word and 20 blanks", Chars(50, 'w') + Chars(20, ' '), Chars(50, 'w'), ""},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearLines(*List);
        Text text(c.Text);
        SplitLongLine(Window, text, 3);
        EXPECT_EQ(GetLine(*List, 3), c.Stored);
        EXPECT_EQ(text, c.Rest);
    }
}

TEST_F(WrapTest, SplitLongLinePastTheListStoresNothing) {
    Text text(Chars(70, 'z'));
    SplitLongLine(Window, text, 701);
    EXPECT_EQ(List->Count, 0);
    // The text is cut although no line took the first part: 70 - 59 = 11 characters remain, so a
    // loop that repeats the call still comes to an end.
    EXPECT_EQ(text, Chars(11, 'z'));
}

}  // namespace

}  // namespace quill
