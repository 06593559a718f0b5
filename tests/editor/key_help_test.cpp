// F1 in the editor: the window of every key, which any key closes without
// doing anything else, and the table it shows against the keys the editor
// acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/command_loop.h"
#include "editor/editor_fixture.h"
#include "editor/key_help.h"
#include "editor/field/field_editor.h"
#include "runtime/memory.h"
#include "draw/display.h"

namespace quill {

namespace {

// Box pieces as CP437 has them.
std::string Box(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        const std::string piece = text.substr(i, 3);
        if (piece == "\xE2\x95\x92") bytes += '\xD5';       // ╒
        else if (piece == "\xE2\x95\x95") bytes += '\xB8';  // ╕
        else if (piece == "\xE2\x95\x98") bytes += '\xD4';  // ╘
        else if (piece == "\xE2\x95\x9B") bytes += '\xBE';  // ╛
        else if (piece == "\xE2\x95\x90") bytes += '\xCD';  // ═
        else if (piece == "\xE2\x94\x82") bytes += '\xB3';  // │
        else {
            bytes += text[i++];
            continue;
        }
        i += 3;
    }
    return bytes;
}

// Rows 5 to 20 of the screen while the window is up; the blank columns 1
// and 80 are the editor's screen under it.
const std::vector<std::string> HelpRows = {
    " ╒═ Editor Keys ══════════════════════════════════════════════════════════════╕ ",
    " │ F1               this help             Ins             insert or overwrite │ ",
    " │ Esc              quit (asks to drop)   Backspace       delete to the left  │ ",
    " │ F9               import a text file    Ctrl-Backspace  word to next line   │ ",
    " │ F10              send the message      Del             delete at cursor    │ ",
    " │ Up/Down          a line up, down       Ctrl-T/W        delete a word       │ ",
    " │ Left/Right       by a character        Ctrl-E          clear to line end   │ ",
    " │ Ctrl-Left/Right  by a word             Ctrl-Y          cut the line        │ ",
    " │ Home/End         line start, end       Ctrl-U          paste the cut line  │ ",
    " │ PgUp/PgDn        a page up, down       Alt-B/J         reformat paragraph  │ ",
    " │ Ctrl-Home        the first line        Alt-G           reformat the text   │ ",
    " │ Enter            split or next line    Alt-C           clear the text      │ ",
    " │ Tab              redraw the window     Alt-R           redraw the text     │ ",
    " │                                                                            │ ",
    " │                         any key closes this window                         │ ",
    " ╘════════════════════════════════════════════════════════════════════════════╛ ",
};
constexpr int HelpTop = 5;

// The screen and the console's state at one wait of the editor.
struct Shot {
    ScreenBuffer Cells{};
    int X = 0, Y = 0;
    CursorShape Shape;
    WindowRect Window;
    Attr Text = 0;

    static Shot Now() { return {Screen(), WhereX(), WhereY(), GetCursorShape(), GetWindow(), TextAttr}; }
    std::string Row(int row) const { return CellChars(Cells, row, 1, ScreenCols); }
    std::vector<Attr> Looks(int row) const {
        std::vector<Attr> attrs;
        for (int column = 1; column <= ScreenCols; ++column) attrs.push_back(CellAttr(Cells, column, row));
        return attrs;
    }
};

class KeyHelp : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        Open("7");
    }
    void Reopen() {
        DisposeEditWindow(Window);
        DisposeLineList(List);
        Open("7");
        Shots.clear();
    }
    // The screen at the wait the script has come to.
    void Look() {
        Keys.During([this] { Shots.push_back(Shot::Now()); });
    }
    std::vector<Shot> Shots;
};

TEST_F(KeyHelp, F1ShowsEveryKeyInAWindowOverTheMiddleOfTheScreen) {
    SetLines({"Dear caller,", "the board goes down at ten."});
    Look();
    Keys.Extended(Scan::F1);
    Look();
    Keys.Key(' ');
    Run();
    ASSERT_EQ(Shots.size(), 2u);
    const Shot& before = Shots[0];
    const Shot& help = Shots[1];
    for (int row = 1; row <= ScreenRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int inside = row - HelpTop;
        if (inside < 0 || inside >= static_cast<int>(HelpRows.size())) {
            EXPECT_EQ(help.Row(row), before.Row(row));
            // The text of the line being edited has lost the field's
            // colours, as after every key the loop acts on.
            std::vector<Attr> looks = before.Looks(row);
            if (row == 4) std::fill_n(looks.begin() + 9, Line(1).size(), WindowAttr);
            EXPECT_EQ(help.Looks(row), looks);
            continue;
        }
        EXPECT_EQ(help.Row(row), Box(HelpRows[static_cast<std::size_t>(inside)]));
        std::vector<Attr> looks = before.Looks(row);
        std::fill(looks.begin() + 1, looks.end() - 1, StatusAttr);
        EXPECT_EQ(help.Looks(row), looks);
    }
    EXPECT_NE(help.Shape.Start & CursorHiddenBit, 0);
}

// Whatever key closes the window, the editor goes on from the screen it
// had, cell for cell, as if the key had never come: Esc does not leave,
// F10 sends nothing, F1 does not open it again, a letter is not typed.
TEST_F(KeyHelp, AnyKeyClosesItAndIsNotActedOn) {
    struct Case {
        const char* Name;
        std::function<void(MemoryBackend&)> Close;
    };
    const Case cases[] = {
        {"a letter", [](MemoryBackend& k) { k.Key('x'); }},
        {"a blank", [](MemoryBackend& k) { k.Key(' '); }},
        {"Esc", [](MemoryBackend& k) { k.Key(27); }},
        {"F1", [](MemoryBackend& k) { k.Extended(Scan::F1); }},
        {"F9", [](MemoryBackend& k) { k.Extended(Scan::F9); }},
        {"F10", [](MemoryBackend& k) { k.Extended(Scan::F10); }},
        {"Enter", [](MemoryBackend& k) { k.Key(13); }},
        {"Backspace", [](MemoryBackend& k) { k.Key(8); }},
        {"Ctrl-Y", [](MemoryBackend& k) { k.Key(25); }},
        {"Alt-C", [](MemoryBackend& k) { k.Extended(Scan::AltC); }},
        {"Ins", [](MemoryBackend& k) { k.Extended(Scan::Ins); }},
        {"Down", [](MemoryBackend& k) { k.Extended(Scan::Down); }},
        {"PgDn", [](MemoryBackend& k) { k.Extended(Scan::PgDn); }},
        {"Tab", [](MemoryBackend& k) { k.Key(9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        for (int n = 1; n <= 30; ++n) SetLine(*List, n, Text("line ") + Text(std::to_string(n)));
        Keys.Extended(Scan::Down);
        Keys.Extended(Scan::End);
        Look();
        Keys.Extended(Scan::F1);
        Look();
        c.Close(Keys);
        Look();
        Run();
        ASSERT_EQ(Shots.size(), 3u);
        EXPECT_NE(Shots[1].Row(HelpTop).find(" Editor Keys "), std::string::npos);
        const Shot& before = Shots[0];
        const Shot& after = Shots[2];
        for (int row = 1; row <= ScreenRows; ++row) {
            EXPECT_EQ(after.Row(row), before.Row(row)) << "row " << row;
            EXPECT_EQ(after.Looks(row), before.Looks(row)) << "row " << row;
        }
        EXPECT_EQ(after.X, before.X);
        EXPECT_EQ(after.Y, before.Y);
        EXPECT_EQ(after.Shape, before.Shape);
        EXPECT_EQ(after.Window, before.Window);
        EXPECT_EQ(after.Text, before.Text);
        EXPECT_EQ(List->Count, 30);
        for (int n = 1; n <= 30; ++n) EXPECT_EQ(Line(n), "line " + std::to_string(n));
        EXPECT_EQ(Window->CurLine, 2);
        EXPECT_FALSE(Window->InsertMode);
        EXPECT_FALSE(Bbs.Exists("msg/NODE7.RA"));
        EXPECT_TRUE(Keys.ScriptDone());
    }
}

TEST_F(KeyHelp, WithoutMemoryForACopyOfTheScreenTheBellRingsInstead) {
    Look();
    {
        FreeMemoryScope scarce(ScreenBytes);
        Keys.Extended(Scan::F1);
        Look();
        Keys.Type("x");
        Run();
    }
    ASSERT_EQ(Shots.size(), 2u);
    EXPECT_EQ(Keys.Bells, 1);
    EXPECT_EQ(Shots[1].Row(HelpTop), Shots[0].Row(HelpTop));
    EXPECT_EQ(Line(1), "x");  // the editor went on at once
}

// The window names every key the editor acts on, each once: the command
// loop's and the field editor's tables, Esc and Tab, which end the loop
// (Esc the run), and Ctrl-Backspace, which goes to the wrap.
TEST(EditorKeys, AreEveryKeyTheEditorActsOnEachOnce) {
    std::multiset<KeyCode> listed;
    std::set<std::string> names;
    for (const EditorKey& key : EditorKeys()) {
        for (KeyCode code : key.Codes)
            if (code != 0) listed.insert(code);
        EXPECT_TRUE(names.insert(KeyNames(key)).second) << KeyNames(key);
        EXPECT_FALSE(key.Does.empty()) << KeyNames(key);
    }
    // Backspace, Left and Right are in both tables: the field editor's
    // inside the line, the command loop's at its ends.
    std::set<KeyCode> acted = {Keys::Esc, Keys::Tab, Keys::CtrlBackspace};
    for (KeyCode code : CommandKeys()) acted.insert(code);
    for (KeyCode code : FieldEditorKeys()) acted.insert(code);
    // A paste and the mouse come through the same tables, but are no keys
    // to be told.
    for (KeyCode event : {Keys::Paste, Keys::Mouse}) acted.erase(event);
    EXPECT_EQ(std::set<KeyCode>(listed.begin(), listed.end()), acted);
    EXPECT_EQ(listed.size(), acted.size());
}

TEST(EditorKeys, PairsAreNamedInFullOrWithTheirCommonPartOnce) {
    struct Case {
        EditorKey Key;
        std::string Full, Short;
    };
    const Case cases[] = {
        {{{"F9"}, {Keys::F9}, "-"}, "F9", "F9"},
        {{{"Up", "Down"}, {Keys::Up, Keys::Down}, "-"}, "Up, Down", "Up/Down"},
        {{{"Ctrl-Left", "Ctrl-Right"}, {Keys::CtrlLeft, Keys::CtrlRight}, "-"}, "Ctrl-Left, Ctrl-Right",
         "Ctrl-Left/Right"},
        {{{"Alt-B", "Alt-J"}, {Keys::AltB, Keys::AltJ}, "-"}, "Alt-B, Alt-J", "Alt-B/J"},
        {{{"Alt-B", "Ctrl-J"}, {Keys::AltB, Keys::AltJ}, "-"}, "Alt-B, Ctrl-J", "Alt-B/Ctrl-J"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNames(c.Key), c.Full);
        EXPECT_EQ(ShortKeyNames(c.Key), c.Short);
    }
}

}  // namespace

}  // namespace quill
