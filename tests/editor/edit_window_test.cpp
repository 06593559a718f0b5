// The edit window: creation, the node prompt, the empty frame, destruction.
#include <gtest/gtest.h>

#include "editor/edit_window.h"
#include "editor/editor_fixture.h"
#include "draw/display.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

using EditWindowTest = EditorTest;

TEST_F(EditWindowTest, CreationWorksOutTheTextAreaAndSetsTheWindowAttribute) {
    List = NewLineList(700);
    TextAttr = 0x07;
    // The frame takes columns 9 to 70 and rows 3 to 19. Inside it are 19 - 3 - 1 = 15 rows and 60
    // columns, and Cols is one less than that, 59.
    Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
    EXPECT_EQ(Window->Rows, 15);
    EXPECT_EQ(Window->Cols, 59);
    EXPECT_EQ(Window->TopLine, 1);
    EXPECT_EQ(Window->CurLine, 1);
    EXPECT_EQ(Window->CursorCol, 1);
    EXPECT_FALSE(Window->InsertMode);
    EXPECT_FALSE(Window->Opened);
    EXPECT_TRUE(Window->FileName.empty());
    EXPECT_EQ(TextAttr, WindowAttr);
}

TEST_F(EditWindowTest, OpenAsksForTheNodeThenDrawsTheEmptyFrame) {
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
    Keys.Pause();  // the screen is shown while the prompt waits
    Keys.Type("42\r");
    OpenWindow(*Window);

    // Columns 27 to 43 are 17 cells: the label's 14 characters and three B0h cells. CellChars
    // takes the row first but CellOffset the column, and + 1 steps from a cell's character to its
    // attribute.
    EXPECT_EQ(CellChars(Keys.ShownCells, 16, 27, 43), std::string(" Send To Node ") + "\xB0\xB0\xB0");
    EXPECT_EQ(Keys.ShownCells[CellOffset(27, 16) + 1], 0x1E);
    EXPECT_EQ(Editor.NodeNumberText, "42");

    // OpenWindow draws a plain top line, 62 cells with both corners, although the window was
    // created with a title.
    EXPECT_EQ(RowChars(3, 9, 70), "\xD5" + std::string(60, '\xCD') + "\xB8");
    EXPECT_EQ(RowChars(19, 9, 70), "\xD4" + std::string(60, '\xCD') + "\xBE");
    for (int row = 4; row <= 18; ++row) {
        EXPECT_EQ(RowChars(row, 9, 70), "\xB3" + std::string(60, ' ') + "\xB3") << row;
        EXPECT_EQ(RowAttrs(row, 9, 70), Attrs(62, WindowAttr)) << row;
    }
    EXPECT_EQ(GetWindow(), (WindowRect{10, 4, 69, 18}));
    EXPECT_TRUE(Window->Opened);
}

// Enter on no node number, or on one left as 0, rings and asks on; Esc
// still opens the window with what was typed.
TEST_F(EditWindowTest, TheNodePromptTakesNoEmptyOrZeroNumberWithEnter) {
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
    // The first Enter meets an empty field and rings. Then 10 is typed, Home and Del take the 1
    // away, and Enter on the remaining 0 rings again. End and Backspace remove the 0, so 5 is
    // accepted.
    Keys.Type("\r10");
    Keys.Extended(Scan::Home);
    Keys.Extended(Scan::Del);
    Keys.Type("\r");
    Keys.Extended(Scan::End);
    Keys.Type("\b5\r");
    OpenWindow(*Window);
    EXPECT_EQ(Keys.Bells, 2);
    EXPECT_EQ(Editor.NodeNumberText, "5");
    EXPECT_TRUE(Window->Opened);
}

TEST_F(EditWindowTest, EscAtAnEmptyNodePromptStillOpensTheWindow) {
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
    Keys.Key(27);  // Esc
    OpenWindow(*Window);
    EXPECT_EQ(Editor.NodeNumberText, "");
    EXPECT_TRUE(Window->Opened);
}

TEST_F(EditWindowTest, SetFileNameUpperCasesAndLoadsNothingYet) {
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, "", *List, Editor);
    SetFileName(*Window, "notes.txt");
    EXPECT_EQ(Window->FileName, "NOTES.TXT");
    EXPECT_EQ(List->Count, 0);
}

TEST_F(EditWindowTest, DestructionClearsTheWholeScreenInTheStartAttribute) {
    TextAttr = 0x1F;
    // SetUp has already run EditorStartup under another attribute, so it must run again after
    // TextAttr changes for 1Fh to count as the start attribute.
    Editor = EditorStartup();
    Open();
    WriteText("text");
    DisposeEditWindow(Window);
    // TearDown disposes of any window still set, so the pointer must be cleared or the window
    // would be destroyed twice.
    Window = nullptr;
    EXPECT_EQ(GetWindow(), (WindowRect{1, 1, 80, 25}));
    EXPECT_EQ(TextAttr, 0x1F);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(RowChars(row), std::string(80, ' '));
        EXPECT_EQ(RowAttrs(row), Attrs(80, 0x1F));
    }
}

TEST_F(EditWindowTest, ProcessOnAWindowNeverOpenedEndsTheRun) {
    List = NewLineList(700);
    Window = NewEditWindow(9, 3, 70, 19, "", *List, Editor);
    // Process halts the program instead of returning, and does so with exit code 0; only the
    // message on row 1 tells what happened.
    EXPECT_EQ(HaltCode([&] { Process(*Window); }), 0);
    EXPECT_EQ(RowChars(1, 1, 53), "Can't Process in an EditWindow until you OpenWindow!!");
}

}  // namespace

}  // namespace quill
