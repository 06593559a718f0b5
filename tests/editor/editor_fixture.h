// An edit window of the editor run's size on a 700-line list, with a BBS
// directory whose CONFIG.RA points at a message folder inside it.
#pragma once

#include <cstdlib>
#include <string>

#include "editor/command_loop.h"
#include "editor/edit_window.h"
#include "editor/lines/line_list.h"
#include "support/bbs_files.h"
#include "support/console_fixture.h"
#include "support/temp_dir.h"

namespace quill {

class EditorTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        Editor = EditorStartup();
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg")));
        setenv("RA", Bbs.Path.c_str(), 1);
    }
    void TearDown() override {
        if (Window) DisposeEditWindow(Window);
        if (List) DisposeLineList(List);
        unsetenv("RA");
        ConsoleTest::TearDown();
    }

    // Creates and opens the window, answering the node prompt.
    void Open(const std::string& node = "7") {
        List = NewLineList(700);
        Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *List, Editor);
        Keys.Type(node + "\r");
        OpenWindow(*Window);
    }
    // Runs Process on the keys scripted so far, then Esc, and Y should it
    // ask whether the text may go.
    void Run() {
        Keys.Key(27);
        Keys.Key('y');
        Process(*Window);
        if (KeyPressed()) ReadKey();
    }
    void SetLines(std::initializer_list<const char*> lines) {
        int n = 1;
        for (const char* line : lines) SetLine(*List, n++, line);
    }
    std::string Line(int n) const { return GetLine(*List, n).str(); }
    // The text of inside row r (1-15) of the window, its 59 text columns.
    std::string Shown(int r) const { return RowChars(3 + r, 10, 68); }

    TempDir Bbs;
    EditorState Editor;
    LineList* List = nullptr;
    EditWindow* Window = nullptr;
};

}  // namespace quill
