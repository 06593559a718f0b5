// One editor run from the node browser's screen and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/editor_run.h"
#include "editor/editor_fixture.h"
#include "monitor/main_screen.h"
#include "runtime/environment.h"
#include "draw/display.h"

namespace quill {

namespace {

struct Snapshot {
    ScreenBuffer Cells;
    WindowRect Window;
    int X, Y;
    CursorShape Shape;
    Attr TextAttr;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot Take() { return {Screen(), GetWindow(), WhereX(), WhereY(), GetCursorShape(), TextAttr}; }

class EditorRun : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        HideCursor();
        TextAttr = 0x07;
        ClearScreen();
        DrawMainScreen();
    }
    // One run: node, then the keys, then Esc twice: the text was not sent.
    void RunWith(const std::string& node, const std::string& keys) {
        Keys.Type(node + "\r");
        Keys.Type(keys);
        Keys.Key(27);
        Keys.Key(27);
        RunEditor(Editor);
    }
};

TEST_F(EditorRun, EscBringsTheMonitorScreenBackExactly) {
    // The screen the first run put back is the one the second saves, so
    // both must end in the same state.
    RunWith("3", "hello");
    Snapshot first = Take();
    Keys.Type("3\r");
    Keys.Type("again");
    Keys.Pause();
    Keys.Key(27);
    Keys.Key('y');
    RunEditor(Editor);
    EXPECT_TRUE(Take() == first);
    EXPECT_NE(Keys.ShownCells, first.Cells);  // the editor was on the screen meanwhile
    EXPECT_EQ(first.Shape, (CursorShape{0xFF, 0xFF}));
}

TEST_F(EditorRun, ShowsTitleAndKeyHelpWhileItRuns) {
    Keys.Type("3\r");
    Keys.Pause();
    Keys.Key(27);
    RunEditor(Editor);
    const ScreenBuffer& shown = Keys.ShownCells;
    EXPECT_EQ(CellChars(shown, 3, 11, 28), " Quillomat Editor ");
    EXPECT_EQ(CellChars(shown, 20, 9, 70),
              "   Esc: Quit         F9: Import file      F10: Send Message   ");
    for (int column = 9; column <= 70; ++column) EXPECT_EQ(shown[CellOffset(column, 20) + 1], StatusAttr);
}

// Esc on a text that would be lost asks on the frame line; Esc again or
// Y lets it go, any other key goes back to the text as it was. An empty
// text, or one as it was last sent, goes at once.
TEST_F(EditorRun, EscAsksBeforeATextThatWasNotSentGoes) {
    const std::string question = " Discard this message?  Esc/Y: discard  N: keep ";
    struct Case {
        const char* What;
        std::string Keys;  // after the node prompt; E stands for Esc, T for F10
        bool Asked;
        std::string Text;  // the text the last F10 sent, the whole of it
    };
    const Case cases[] = {
        {"Esc Esc leaves at once", "helloEE", true, ""},
        {"Y discards", "helloEy", true, ""},
        {"Y in capitals too", "helloEY", true, ""},
        {"N keeps the text", "helloEn!TE", true, "hello!"},
        {"any other key keeps it and does nothing else", "helloE\rTE", true, "hello"},
        {"an empty text goes at once", "E", false, ""},
        {"a text of blanks only goes at once", "   E", false, ""},
        {"a text sent as it is goes at once", "helloTE", false, "hello"},
        {"a text changed since it was sent asks", "helloTxEnTE", true, "hellox"},
        {"a text changed back to what was sent goes at once", "helloTx\bE", false, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(Bbs.Path / "msg" / "NODE3.RA");
        Keys.Type("3\r");
        Keys.Extended(Scan::Ins);  // insert mode, for the Backspace
        std::size_t question_shows = 0;
        for (char key : c.Keys) {
            // Before each key the screen as it stands is looked at.
            Keys.During([&] {
                if (CellChars(Keys.ShownCells, 19, 10, 57) == question) ++question_shows;
            });
            if (key == 'E') {
                Keys.Key(27);
            } else if (key == 'T') {
                Keys.Extended(Scan::F10);
            } else {
                Keys.Key(static_cast<std::uint8_t>(key));
            }
        }
        try {
            RunEditor(Editor);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "still editing when the keys ran out";
            continue;
        }
        EXPECT_TRUE(Keys.ScriptDone());
        EXPECT_EQ(question_shows > 0, c.Asked);
        const std::string sent = Bbs.Read("msg/NODE3.RA");
        if (!c.Text.empty()) {
            EXPECT_NE(sent.find("\r\n" + c.Text + "\r\n\x0B[0A"), std::string::npos) << sent;
        }
        EXPECT_EQ(RowChars(4, 28, 46), "QUILLOMATIC ver 2.0");  // back on the monitor's screen
        while (KeyPressed()) ReadKey();
    }
}

// The frame's top line says to whom the message goes, right of the title:
// the node and its caller's name as the monitor gives it, or how many
// nodes; a name too long for the room is cut.
TEST_F(EditorRun, TheFramesTopLineNamesTheTarget) {
    const std::string frame = "\xD5\xCD Quillomat Editor ";
    struct Case {
        const char* What;
        std::vector<int> Nodes;  // none: the prompt asks, and gets 12
        const char* Name;        // nullptr: no monitor to ask
        std::string Right;       // the line from column 29 to 70
    };
    const std::string long_name = "Bartholomew Maximilian Featherstone";  // the record's 35
    const Case cases[] = {
        {"a node and its caller", {}, "Ada Lovelace", std::string(14, '\xCD') + " to Node 12: Ada Lovelace \xCD\xB8"},
        {"an idle node", {}, "", std::string(28, '\xCD') + " to Node 12 \xCD\xB8"},
        {"no one to ask", {}, nullptr, std::string(28, '\xCD') + " to Node 12 \xCD\xB8"},
        {"several nodes", {3, 5, 7}, "Ada Lovelace", std::string(22, '\xCD') + " to Nodes 3, 5, 7 \xCD\xB8"},
        {"more nodes than the room names", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "Ada Lovelace",
         std::string(27, '\xCD') + " to 12 nodes \xCD\xB8"},
        {"a name too long is cut", {}, long_name.c_str(),
         "\xCD to Node 12: " + long_name.substr(0, 25) + " \xCD\xB8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<int> asked;
        Editor.CallerName = nullptr;
        if (c.Name != nullptr)
            Editor.CallerName = [&asked, name = std::string(c.Name)](int node) {
                asked.push_back(node);
                return Text(name);
            };
        if (c.Nodes.empty()) Keys.Type("12\r");
        std::string top;
        Keys.During([&] { top = CellChars(Keys.ShownCells, 3, 9, 70); });
        Keys.Key(27);
        RunEditor(Editor, c.Nodes);
        EXPECT_EQ(top, frame + c.Right);
        if (c.Name != nullptr && c.Nodes.empty()) {
            EXPECT_EQ(asked, std::vector<int>{12});
        }
    }
}

TEST_F(EditorRun, TabKeepsTheRunGoingAndEscEndsIt) {
    RunWith("3", "ab\tcd");
    EXPECT_TRUE(Keys.ScriptDone());
}

TEST_F(EditorRun, EachRunStartsAfreshAndAsksForTheNodeAgain) {
    Keys.Type("4\r");
    Keys.Extended(Scan::Ins);  // Ins
    Keys.Type("text");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_FALSE(Editor.SentMarker.empty());
    EXPECT_EQ(Bbs.Read("msg/NODE4.RA").find("text\r\n") != std::string::npos, true);

    Keys.Type("5\r");
    Keys.Type("x");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_EQ(Editor.NodeNumberText, "5");
    std::string second = Bbs.Read("msg/NODE5.RA");
    EXPECT_NE(second.find("\r\nx\r\n"), std::string::npos);  // overwrite mode again, and a new text
    EXPECT_EQ(second.find("text"), std::string::npos);
}

TEST_F(EditorRun, ANewRunForgetsTheLastSend) {
    Keys.Type("4\r");
    Keys.Extended(Scan::F10);
    Keys.Key(27);
    RunEditor(Editor);
    Keys.Type("4\r");
    Keys.Pause();
    Keys.Key(27);
    RunEditor(Editor);
    EXPECT_TRUE(Editor.SentMarker.empty());
    EXPECT_EQ(Keys.ShownCells[CellOffset(11, 19)], 0xCD);
}

}  // namespace

}  // namespace quill
