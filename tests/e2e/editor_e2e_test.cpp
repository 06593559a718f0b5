// The message editor end to end: the real program, S on the monitor, a
// message typed and sent with F10, in a pseudo-terminal under libvterm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 1, "", 1843};

// The colours of the edit window on a colour and on a monochrome display.
struct Scheme {
    Attr Window, Field, Status;
};
constexpr Scheme ColourScheme{0x78, 0x70, 0x30};
constexpr Scheme MonoScheme{0x07, 0x0F, 0x70};

struct TerminalCase {
    const char* Name;
    std::vector<std::string> Settings;
    Colours Kind;
    Scheme Looks;
};

const TerminalCase TerminalCases[] = {
    {"Xterm", {"TERM=xterm-256color"}, Colours::Sixteen, ColourScheme},
    {"Tmux", {"TERM=tmux-256color"}, Colours::Sixteen, ColourScheme},
    {"Screen", {"TERM=screen"}, Colours::Eight, ColourScheme},
    {"Linux", {"TERM=linux"}, Colours::Eight, ColourScheme},
    {"NoColor", {"TERM=xterm-256color", "NO_COLOR=1"}, Colours::Mono, MonoScheme},
};

void PrintTo(const TerminalCase& t, std::ostream* out) { *out << t.Name; }

struct ScreenCopy {
    std::vector<std::u32string> Rows;
    std::vector<std::vector<ShownCell>> Looks;
};

ScreenCopy CopyScreen(const TerminalSession& s) {
    ScreenCopy copy;
    for (int row = 1; row <= 25; ++row) {
        copy.Rows.push_back(CellsAt(s, 1, row, 80));
        copy.Looks.emplace_back();
        for (int column = 1; column <= 80; ++column) copy.Looks.back().push_back(s.Cell(column, row));
    }
    return copy;
}

bool SameLook(ShownCell a, ShownCell b) {
    a = AsSeen(a);
    b = AsSeen(b);
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Bold == b.Bold && a.Reverse == b.Reverse &&
           a.Underline == b.Underline && a.Blink == b.Blink;
}

struct EditorTest : ::testing::Test {
    TempDir Bbs;

    EditorTest() { WriteBbs(Bbs, {Ada}); }

    std::unique_ptr<TerminalSession> StartMonitor(std::vector<std::string> settings,
                                                  std::vector<std::string> args = {}) {
        auto s = StartQuillomatic(Bbs, settings, args);
        EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }

};

struct EditorOnTerminal : EditorTest, ::testing::WithParamInterface<TerminalCase> {};

// The road of one message, on each kind of terminal.
TEST_P(EditorOnTerminal, SendsOneLineToNodeThreeAndGivesTheMonitorBack) {
    const TerminalCase& t = GetParam();
    auto s = StartMonitor(t.Settings);
    ScreenCopy monitor = CopyScreen(*s);

    s->Send("S");
    ASSERT_TRUE(s->WaitForText(" Send To Node ")) << s->RowText(16);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 27, 16, 17), U" Send To Node ░░░");
    ExpectAttrRun(*s, 27, 43, 16, 0x1E, t.Kind);
    EXPECT_TRUE(s->CursorVisible());
    EXPECT_EQ(s->CursorColumn(), 41);
    EXPECT_EQ(s->CursorRow(), 16);

    s->Send("3");
    ASSERT_TRUE(s->WaitForText(" Send To Node 3░░")) << s->RowText(16);
    s->Send("\r");
    ASSERT_TRUE(s->WaitForText(" Quillomat Editor ")) << s->RowText(3);
    ASSERT_TRUE(s->WaitForRow(20, "           Esc: Quit         F9: Import file      F10: Send Message   "))
        << s->RowText(20);
    s->WaitQuiet();
    // The active frame and title in the field colours, the text in the
    // window colours, the key help in the status colours.
    EXPECT_EQ(CellsAt(*s, 9, 3, 21), U"╒═ Quillomat Editor ═");
    EXPECT_EQ(CellsAt(*s, 69, 3, 2), U"═╕");
    EXPECT_EQ(CellsAt(*s, 9, 19, 2), U"╘═");
    EXPECT_EQ(CellsAt(*s, 69, 19, 2), U"═╛");
    ExpectAttrRun(*s, 9, 70, 3, t.Looks.Field, t.Kind);
    ExpectAttrRun(*s, 9, 70, 19, t.Looks.Field, t.Kind);
    ExpectAttr(*s, 9, 10, t.Looks.Field, t.Kind);
    ExpectAttr(*s, 70, 10, t.Looks.Field, t.Kind);
    for (int row = 5; row <= 18; ++row) {
        EXPECT_EQ(CellsAt(*s, 10, row, 60), std::u32string(60, U' ')) << "row " << row;
        ExpectAttrRun(*s, 10, 69, row, t.Looks.Window, t.Kind);
    }
    ExpectAttrRun(*s, 10, 68, 4, t.Looks.Field, t.Kind);
    ExpectAttrRun(*s, 9, 70, 20, t.Looks.Status, t.Kind);
    EXPECT_EQ(s->CursorColumn(), 10);
    EXPECT_EQ(s->CursorRow(), 4);
    EXPECT_TRUE(s->CursorVisible());

    const std::string line = "Hello node three, the sysop here.";
    s->Send(line);
    ASSERT_TRUE(s->WaitForRow(4, "        │" + line)) << s->RowText(4);
    s->Send("\033[21~");  // F10
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 9, 19, 27), U"╘═ Message Sent to Node 3!═");
    ExpectAttrRun(*s, 11, 34, 19, 0x1E, t.Kind);
    ExpectAttr(*s, 35, 19, t.Looks.Field, t.Kind);
    EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageFile({line}));

    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0")) << s->RowText(4);
    ASSERT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
    s->WaitQuiet();
    // The monitor's screen as it was, but for the Send Message button,
    // which has been pressed and released since.
    ScreenCopy back = CopyScreen(*s);
    for (int row = 1; row <= 25; ++row) {
        if (row == 19) continue;
        EXPECT_EQ(back.Rows[row - 1], monitor.Rows[row - 1]) << "row " << row;
        if (row == 18) continue;
        for (int column = 1; column <= 80; ++column)
            EXPECT_TRUE(SameLook(back.Looks[row - 1][column - 1], monitor.Looks[row - 1][column - 1]))
                << "column " << column << " row " << row;
    }
    EXPECT_EQ(CellsAt(*s, 41, 19, 14), std::u32string(14, U'▄'));
    EXPECT_FALSE(s->CursorVisible());

    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditorOnTerminal, ::testing::ValuesIn(TerminalCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) { return info.param.Name; });

// The frame's bottom line follows the cursor and the mode; F1 lays every
// key over the screen, and the next key only takes it away again.
TEST_F(EditorTest, TheStatusLineShowsThePositionAndF1TheKeys) {
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "3");
    ASSERT_TRUE(s->WaitForText(" Ln 1 Col 1 OVR ")) << s->RowText(19);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 9, 19, 62), U"╘" + std::u32string(43, U'═') + U" Ln 1 Col 1 OVR ═╛");
    ExpectAttrRun(*s, 9, 70, 19, ColourScheme.Field);
    s->Send("Hello");
    ASSERT_TRUE(s->WaitForText(" Ln 1 Col 6 OVR ")) << s->RowText(19);
    s->Send("\033[2~");  // Ins
    ASSERT_TRUE(s->WaitForText(" Ln 1 Col 6 INS ")) << s->RowText(19);
    s->WaitQuiet();
    const ScreenCopy before = CopyScreen(*s);

    s->Send("\033OP");  // F1
    ASSERT_TRUE(s->WaitForText(" Editor Keys ")) << s->RowText(5);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 1, 5, 17), U" ╒═ Editor Keys ═");
    EXPECT_EQ(CellsAt(*s, 1, 6, 80),
              U" │ F1               this help             Ins             insert or overwrite │ ");
    EXPECT_EQ(CellsAt(*s, 1, 19, 80),
              U" │                         any key closes this window                         │ ");
    for (int row = 5; row <= 20; ++row) ExpectAttrRun(*s, 2, 79, row, ColourScheme.Status);
    EXPECT_FALSE(s->CursorVisible());

    s->Send("q");
    ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(5).find("Editor Keys") == std::string::npos; }))
        << s->RowText(5);
    s->WaitQuiet();
    const ScreenCopy after = CopyScreen(*s);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(after.Rows[row - 1], before.Rows[row - 1]) << "row " << row;
        for (int column = 1; column <= 80; ++column)
            EXPECT_TRUE(SameLook(after.Looks[row - 1][column - 1], before.Looks[row - 1][column - 1]))
                << "column " << column << " row " << row;
    }
    EXPECT_TRUE(s->CursorVisible());
    EXPECT_EQ(s->CursorColumn(), 15);
    EXPECT_EQ(s->CursorRow(), 4);

    s->Send("\033[21~");  // F10: the marker and the position side by side
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 9, 19, 62), U"╘═ Message Sent to Node 3!══════════════════ Ln 1 Col 6 INS ═╛");
    EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageFile({"Hello"}));
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// The frame names the node and its caller; Esc on a text not sent asks
// first, N goes back to it as it was, Y lets it go, and so does Esc Esc.
TEST_F(EditorTest, TheFrameNamesTheCallerAndEscAsksBeforeATextGoes) {
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "1");
    EXPECT_EQ(CellsAt(*s, 9, 3, 62), U"╒═ Quillomat Editor " + std::u32string(15, U'═') + U" to Node 1: Ada Lovelace ═╕");
    ExpectAttrRun(*s, 9, 70, 3, ColourScheme.Field);
    const std::u32string question = U" Discard this message?  Esc/Y: discard  N: keep ";
    s->Send("draft");
    ASSERT_TRUE(s->WaitForText("draft"));
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText(" Discard this message? ")) << s->RowText(19);
    s->WaitQuiet();
    EXPECT_EQ(CellsAt(*s, 10, 19, 48), question);
    ExpectAttrRun(*s, 10, 57, 19, 0x1E);
    s->Send("n");
    ASSERT_TRUE(s->WaitForText(" Ln 1 Col 6 ")) << s->RowText(19);
    s->Send("!");
    ASSERT_TRUE(s->WaitForText("draft!")) << s->RowText(4);
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText(" Discard this message? ")) << s->RowText(19);
    s->Send("y");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0")) << s->RowText(4);

    OpenEditor(*s, "1");
    s->Send("another");
    ASSERT_TRUE(s->WaitForText("another"));
    s->Send("\033\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0")) << s->RowText(4);
    EXPECT_FALSE(std::filesystem::exists(Bbs.Path / "msg" / "NODE1.RA"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A click in the text puts the cursor there; the wheel moves it by lines,
// the window following.
TEST_F(EditorTest, AClickPlacesTheCursorAndTheWheelScrolls) {
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "1");
    std::string text;
    for (int n = 1; n <= 30; ++n) text += "line " + std::to_string(n) + "\r";
    s->Send("\033[200~" + text + "\033[201~");
    ASSERT_TRUE(s->WaitForRow(17, "        │line 30 ")) << s->RowText(17);
    s->Send("\033[<64;30;10M\033[<64;30;10M\033[<64;30;10M");  // three notches up: nine lines
    ASSERT_TRUE(s->WaitUntil([&] { return s->CursorRow() == 9; })) << s->CursorRow();
    for (int i = 0; i < 8; ++i) s->Send("\033[<64;30;10M");  // to the first line, the window following
    ASSERT_TRUE(s->WaitForRow(4, "        │line 1 ")) << s->RowText(4);
    s->Send("\033[<0;13;5M\033[<0;13;5m");  // "line 2", after "lin"
    ASSERT_TRUE(s->WaitUntil([&] { return s->CursorRow() == 5 && s->CursorColumn() == 13; }))
        << s->CursorRow() << "," << s->CursorColumn();
    s->Send("\033[2~X");  // Ins, then a letter
    ASSERT_TRUE(s->WaitForRow(5, "        │linXe 2 ")) << s->RowText(5);
    LeaveEditorDiscarding(*s);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A bracketed paste is text: its line ends are Enter (CR, LF or both), a
// tab is blanks to the next stop, and a control byte in it (Ctrl-Y, which
// would cut the line) does nothing. The terminal is told to mark pastes,
// and told so no longer once the run ends.
TEST_F(EditorTest, ABracketedPasteIsTextAndNeverACommand) {
    auto s = StartMonitor({"TERM=xterm-256color"});
    EXPECT_NE(s->Output().find("\033[?2004h"), std::string::npos);
    OpenEditor(*s, "3");
    s->Send("kept\r");
    ASSERT_TRUE(s->WaitUntil([&] { return s->CursorRow() == 5; }));
    s->Send("\033[200~one\rtwo\nthree\r\nab\tx\x19y\033[201~");
    ASSERT_TRUE(s->WaitForRow(8, "        │ab      xy ")) << s->RowText(8);
    s->WaitQuiet();
    const char* rows[] = {"kept", "one", "two", "three", "ab      xy"};
    for (int i = 0; i < 5; ++i) {
        std::string text = rows[i];
        text.resize(59, ' ');
        EXPECT_EQ(CellsAt(*s, 10, 4 + i, 59), std::u32string(text.begin(), text.end()));
    }
    EXPECT_EQ(s->CursorRow(), 8);
    EXPECT_EQ(s->CursorColumn(), 20);
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageFile({"kept", "one", "two", "three", "ab      xy"}));
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_NE(s->Output().rfind("\033[?2004l"), std::string::npos);
}

// The file named on the command line is in the window when the editor
// opens, but nothing claims it was sent until F10 has written it.
TEST_F(EditorTest, CommandLineFileIsNotShownAsSentUntilF10) {
    Bbs.Write("notes.txt", "First prepared line\r\n\r\nThird, after a blank\r\n");
    auto s = StartMonitor({"TERM=xterm-256color"}, {Bbs.File("notes.txt")});
    OpenEditor(*s, "12");
    EXPECT_TRUE(s->WaitForRow(4, "        │First prepared line ")) << s->RowText(4);
    EXPECT_TRUE(s->WaitForRow(6, "        │Third, after a blank ")) << s->RowText(6);
    // Nothing has been sent yet.
    EXPECT_EQ(CellsAt(*s, 9, 19, 4), U"╘═══");
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 12!")) << s->RowText(19);
    EXPECT_EQ(Bbs.Read("msg/NODE12.RA"), NodeMessageFile({"First prepared line", "", "Third, after a blank"}));
    EXPECT_EQ(Bbs.Read("notes.txt"), "First prepared line\r\n\r\nThird, after a blank\r\n");
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A send that cannot write its file says so and claims nothing.
TEST_F(EditorTest, UnwritableMessageDirectoryIsNotReportedAsSent) {
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("no-such-dir") + "/"));
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "3");
    s->Send("lost?");
    ASSERT_TRUE(s->WaitForText("lost?"));
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText("NODE3.RA")) << s->RowText(19);
    s->WaitQuiet();
    std::string status = s->RowText(19);
    EXPECT_EQ(status.find("Message Sent"), std::string::npos) << status;
    EXPECT_NE(status.find("NOT SENT"), std::string::npos) << status;
    EXPECT_FALSE(std::filesystem::exists(Bbs.Path / "no-such-dir"));
    LeaveEditorDiscarding(*s);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// CONFIG.RA that cannot be read at F10 is told on the frame line and the
// text stays; once it is back, F10 sends that text.
TEST_F(EditorTest, ConfigMissingAtF10KeepsTheTextUntilItIsBack) {
    std::filesystem::remove(Bbs.Path / "CONFIG.RA");
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "3");
    s->Send("kept for later");
    ASSERT_TRUE(s->WaitForText("kept for later"));
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText("CONFIG.RA not found")) << s->RowText(19);
    EXPECT_NE(s->RowText(19).find(" NOT SENT - "), std::string::npos) << s->RowText(19);
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg") + "/"));
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageFile({"kept for later"}));
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// A CONFIG.RA shorter than its record: said so, nothing written.
TEST_F(EditorTest, ShortConfigAtF10IsToldAndNothingIsWritten) {
    Bbs.Write("CONFIG.RA", ConfigRecord(Bbs.File("msg") + "/").substr(0, 3500));
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "3");
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText("CONFIG.RA too short")) << s->RowText(19);
    EXPECT_FALSE(std::filesystem::exists(Bbs.Path / "msg" / "NODE3.RA"));
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// After F10 the frame line says the message was sent only while the text
// is the one sent: a key that changes it takes that off, and Esc then asks
// before the text goes.
TEST_F(EditorTest, TheSentMarkerGoesOnceTheTextIsNoLongerTheOneSent) {
    auto s = StartMonitor({"TERM=xterm-256color"});
    OpenEditor(*s, "3");
    s->Send("hello");
    ASSERT_TRUE(s->WaitForText("│hello ")) << s->RowText(4);
    s->Send("\033[21~");
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    s->Send("!");
    ASSERT_TRUE(s->WaitForText("│hello! ")) << s->RowText(4);
    ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(19).find("Message Sent") == std::string::npos; }))
        << s->RowText(19);
    EXPECT_TRUE(s->WaitQuiet());
    std::string sides;
    for (int i = 0; i < 43; ++i) sides += "═";
    EXPECT_TRUE(s->WaitForRow(19, "        ╘" + sides + " Ln 1 Col 7 OVR ═╛          ")) << s->RowText(19);
    LeaveEditorDiscarding(*s);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// 800 short lines pasted into the empty editor, as keys or marked as a
// paste: the first 700 are the message exactly, the rest goes with one
// bell, and the frame line says why until the next key.
TEST_F(EditorTest, APasteOfMoreLinesThanTheMessageHoldsStopsAtItsEnd) {
    std::vector<std::string> lines;
    std::string keys;
    for (int n = 1; n <= 800; ++n) {
        lines.push_back("L" + std::to_string(n));
        keys += lines.back() + "\r";
    }
    lines.resize(700);
    for (bool bracketed : {false, true}) {
        SCOPED_TRACE(bracketed ? "bracketed" : "as keys");
        auto s = StartMonitor({"TERM=xterm-256color"});
        OpenEditor(*s, "3");
        const std::string paste = bracketed ? "\033[200~" + keys + "\033[201~" : keys;
        const std::size_t bells_before = std::count(s->Output().begin(), s->Output().end(), '\a');
        // In pieces, the screen read meanwhile, as a terminal hands a paste
        // on: never a pause the program could take for the end of it.
        for (std::size_t at = 0; at < paste.size(); at += 512) {
            s->Send(std::string_view(paste).substr(at, 512));
            s->WaitQuiet(2);
        }
        ASSERT_TRUE(s->WaitForText("The message is full: 700 lines")) << s->RowText(19);
        s->WaitQuiet();
        EXPECT_EQ(s->RowText(19), "        ╘The message is full: 700 lines" + std::string(29, ' ') + "═╛" +
                                      std::string(10, ' '));
        EXPECT_TRUE(s->WaitForRow(18, "        │L700 ", 0)) << s->RowText(18);
        EXPECT_EQ(std::count(s->Output().begin(), s->Output().end(), '\a') - bells_before, 1);
        s->Send("\033[21~");
        ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
        EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), NodeMessageFile(lines));
        s->Send("\033");
        ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
        s->Send("Q");
        EXPECT_EQ(s->WaitExit(), 0);
    }
}

}  // namespace

}  // namespace quill
