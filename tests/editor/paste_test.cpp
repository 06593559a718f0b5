// A paste in the editor: put in at the cursor in one step, its line ends
// as Enter, its lines wrapped, drawn once; a full list keeps what fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "editor/editor_window.h"
#include "editor/paste.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

using PasteTest = EditorWindowTest;

// Words of one line each, blanks between: a line of 59 exactly.
const std::string Full59 = Chars(29, 'a') + " " + Chars(29, 'b');

TEST_F(PasteTest, PutsTheTextInAtTheCursorAndWrapsItsLines) {
    struct Case {
        const char* What;
        Lines Before;
        int Line, Column;
        bool Insert;
        std::string Pasted;
        Lines After;
        int CursorLine, CursorColumn;
    };
    const Case cases[] = {
        {"into an empty text", {}, 1, 1, true, "hello world", {"hello world"}, 1, 12},
        {"its line ends split the line", {}, 1, 1, true, "one\rtwo\r\rfour", {"one", "two", "", "four"}, 4, 5},
        {"in the middle of a line the rest follows the last line pasted", {"left right"}, 1, 6, true,
         "A\rB ", {"left A", "B right"}, 2, 3},
        {"a line end at the paste's end leaves the rest on a line of its own", {"left right"}, 1, 6, true,
         "one\r", {"left one", "right"}, 2, 1},
        {"the lines below move down", {"1", "2", "3"}, 2, 2, true, "x\ry\rz", {"1", "2x", "y", "z", "3"}, 4, 2},
        {"past the line's end blanks lead up to it", {"ab"}, 1, 6, true, "cd", {"ab   cd"}, 1, 8},
        {"overwrite mode inserts all the same", {"abcdef"}, 1, 3, false, "XY", {"abXYcdef"}, 1, 5},
        {"a line too long breaks at its last blank that fits", {}, 1, 1, true, Full59 + " tail",
         {Full59, "tail"}, 2, 5},
        {"a blank just past the line is a break too", {}, 1, 1, true, Chars(59, 'a') + " b", {Chars(59, 'a'), "b"},
         2, 2},
        {"a word longer than the line is cut at its end", {}, 1, 1, true, Chars(70, 'w'),
         {Chars(59, 'w'), Chars(11, 'w')}, 2, 12},
        {"blanks at a break go with it", {}, 1, 1, true, Chars(50, 'a') + "     " + Chars(20, 'b'),
         {Chars(50, 'a'), Chars(20, 'b')}, 2, 21},
        {"the tail wraps with the last line", {"head " + Chars(40, 't')}, 1, 6, true, Chars(30, 'p') + " ",
         {"head " + Chars(30, 'p'), Chars(40, 't')}, 2, 1},
        {"an empty paste changes nothing", {"abc"}, 1, 2, true, "", {"abc"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ClearLines(*List);
        Load(c.Before);
        Place(c.Line, c.Column, c.Insert);
        PasteText(Window, c.Pasted);
        EXPECT_EQ(Held(), c.After);
        EXPECT_EQ(Window.CurLine, c.CursorLine);
        EXPECT_EQ(Window.CursorCol, c.CursorColumn);
        EXPECT_EQ(Window.ScreenRow, Window.CurLine - Window.TopLine + 1);
        EXPECT_EQ(Keys.Bells, 0);
    }
}

// The window follows the cursor down and shows the text pasted.
TEST_F(PasteTest, TheWindowScrollsToTheCursorAndShowsTheText) {
    std::string text;
    for (int n = 1; n <= 40; ++n) text += "line " + std::to_string(n) + "\r";
    Place(1, 1);
    PasteText(Window, text);
    EXPECT_EQ(Window.CurLine, 41);
    EXPECT_EQ(Window.TopLine, 27);
    EXPECT_EQ(Window.ScreenRow, 15);
    for (int row = 1; row < 15; ++row) EXPECT_EQ(RowChars(3 + row, 10, 68), PadRight(Text("line " + std::to_string(26 + row)), 59).str());
    EXPECT_EQ(RowChars(18, 10, 68), std::string(59, ' '));
}

// The list holds 700 lines: a paste that needs more keeps what fits, and
// the line it was pasted into keeps its own end.
TEST_F(PasteTest, AFullListKeepsWhatFitsAndLosesNothingOfItsOwn) {
    Fill(695, "old");
    SetLine(*List, 696, "last words");
    Place(696, 6);
    std::string text;
    for (int n = 1; n <= 20; ++n) text += "new " + std::to_string(n) + "\r";
    PasteText(Window, text);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(List->Count, 700);
    const Lines held = Held();
    EXPECT_EQ(held[694], "old");
    EXPECT_EQ(held[695], "last new 1");
    EXPECT_EQ(held.back().substr(held.back().size() - 5), "words");
    EXPECT_LE(Window.CurLine, 700);
}

using PasteKeysTest = EditorTest;

// Through the command loop: the paste is one key among the others, and the
// first screen shown after it already holds all of it.
TEST_F(PasteKeysTest, APasteAmongKeysIsDrawnWholeAtOnce) {
    Open();
    Keys.Type("ab");
    Keys.Paste("one\rtwo\rthree");
    Keys.Pause();
    Keys.Type("!");
    std::size_t shown_at_paste = 0;
    Keys.KeepShown = true;
    Keys.OnKey = [&](PcKey key) {
        if (key.Scan == Scan::Paste) shown_at_paste = Keys.ShownHistory.size();
    };
    Keys.Pause();
    Run();
    EXPECT_EQ(Line(1), "abone");
    EXPECT_EQ(Line(2), "two");
    EXPECT_EQ(Line(3), "three!");
    ASSERT_GT(Keys.ShownHistory.size(), shown_at_paste);
    const ScreenBuffer& first = Keys.ShownHistory[shown_at_paste];
    EXPECT_EQ(CellChars(first, 4, 10, 14), "abone");
    EXPECT_EQ(CellChars(first, 5, 10, 12), "two");
    EXPECT_EQ(CellChars(first, 6, 10, 15), "three ");
}

}  // namespace

}  // namespace quill
