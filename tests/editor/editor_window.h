// The editor run's window (columns 9 to 70, rows 3 to 19: 59 columns a
// line, 15 rows) on a list of 700 lines, with the console window at its
// inside, as the command loop has it while it edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/edit_window.h"
#include "editor/lines/line_list.h"
#include "draw/display.h"
#include "support/console_fixture.h"

namespace quill {

using Lines = std::vector<std::string>;

inline std::string Chars(int n, char ch) { return std::string(static_cast<std::size_t>(n), ch); }

class EditorWindowTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        List = NewLineList(700);
        Window.Title = " Quillomat Editor ";
        Window.Left = 9;
        Window.Top = 3;
        Window.Right = 70;
        Window.Bottom = 19;
        Window.Rows = 15;
        Window.Cols = 59;
        Window.Lines = List;
        Window.Editor = &Editor;
        Window.Opened = true;
        SetWindow(10, 4, 69, 18);
        TextAttr = WindowAttr;
    }
    void TearDown() override {
        DisposeLineList(List);
        ConsoleTest::TearDown();
    }

    void Load(const Lines& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) SetLine(*List, static_cast<int>(i) + 1, Text(lines[i]));
    }
    void Fill(int count, const std::string& line) {
        for (int i = 1; i <= count; ++i) SetLine(*List, i, Text(line));
    }
    // The cursor on a line of the text, scrolled as little as it takes.
    void Place(int line, int column, bool insert = true) {
        Window.CurLine = static_cast<std::int16_t>(line);
        Window.TopLine = static_cast<std::int16_t>(line > Window.Rows ? line - Window.Rows + 1 : 1);
        Window.ScreenRow = static_cast<std::uint8_t>(line - Window.TopLine + 1);
        Window.CursorCol = static_cast<std::uint8_t>(column);
        Window.InsertMode = insert;
    }
    // Slots 1 to Count; nothing may be held past them.
    Lines Held() const {
        Lines lines;
        for (int i = 1; i <= List->Count; ++i) lines.push_back(GetLine(*List, i).str());
        EXPECT_FALSE(HasLine(*List, List->Count + 1));
        return lines;
    }

    EditorState Editor;
    LineList* List = nullptr;
    EditWindow Window;
};

}  // namespace quill
