// The real terminal backend end to end: the probe program in a
// pseudo-terminal under libvterm, checked cell by cell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/terminal_run.h"
#include "common/types.h"
#include "terminal/terminal_backend.h"
#include "console/cp437.h"
#include "terminal/terminal_look.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

constexpr int GlyphRow = 1, SampleRow = 6, BlinkRow = 15, KeyRow = 20;

std::string Hex(unsigned value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 15], digits[value & 15]};
}

// The Esc timeout is the usual one unless the test sets its own.
std::unique_ptr<TerminalSession> StartProbe(std::vector<std::string> environment, int rows = 25, int columns = 80,
                                            int erase = KernelErase) {
    return std::make_unique<TerminalSession>(std::vector<std::string>{TERMINAL_PROBE},
                                             WithSetting(environment, "ESCDELAY=25"), rows, columns, erase);
}

// Starts the probe and waits until it has drawn everything.
std::unique_ptr<TerminalSession> StartDrawnProbe(std::vector<std::string> environment, const char* mode = "mode 3",
                                                 int erase = KernelErase) {
    auto session = StartProbe(environment, 25, 80, erase);
    EXPECT_TRUE(session->WaitForText(mode)) << session->RowText(1);
    // The last row drawn.
    EXPECT_TRUE(session->WaitForRow(BlinkRow, " 87  F0  9E ")) << session->RowText(BlinkRow);
    EXPECT_TRUE(session->WaitQuiet());
    return session;
}

// The probe's screen may stand left columns and top rows in from the
// terminal's corner.
void ExpectGlyphs(const TerminalSession& s, int left = 0, int top = 0) {
    for (int byte = 0; byte < 256; ++byte) {
        ShownCell cell = s.Cell(left + 1 + byte % 64, top + GlyphRow + byte / 64);
        EXPECT_EQ(cell.Char, Cp437Glyph(static_cast<std::uint8_t>(byte))) << "byte " << Hex(byte);
    }
}

// Where attribute attr's sample " XX " stands.
int SampleColumn(int attr) { return 1 + (attr % 16) * 4; }
int SampleRowOf(int attr) { return SampleRow + attr / 16; }

void ExpectSampleText(const TerminalSession& s, int column, int row, Attr attr, bool blank = false) {
    std::string text = blank ? "    " : " " + Hex(attr) + " ";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.Cell(column + i, row).Char, static_cast<char32_t>(text[i])) << "attribute " << Hex(attr);
}

struct Look {
    int Fg, Bg;
    bool Bold = false, Underline = false, Reverse = false, Blink = false;
};

// As far as each cell shows it.
void ExpectLook(const TerminalSession& s, int column, int row, const Look& look, Attr attr) {
    for (int i = 0; i < 4; ++i) {
        ShownCell cell = AsSeen(s.Cell(column + i, row));
        ShownCell want = AsSeen({cell.Char, look.Fg, look.Bg, look.Bold, look.Underline, look.Reverse, look.Blink});
        SCOPED_TRACE("attribute " + Hex(attr) + " cell " + std::to_string(i));
        EXPECT_EQ(cell.Fg, want.Fg);
        EXPECT_EQ(cell.Bg, want.Bg);
        EXPECT_EQ(cell.Bold, want.Bold);
        EXPECT_EQ(cell.Underline, want.Underline);
        EXPECT_EQ(cell.Reverse, want.Reverse);
        EXPECT_EQ(cell.Blink, want.Blink);
    }
}

TEST(TerminalDrawing, SixteenColourTerminalShowsEveryGlyphAndColourPair) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    ExpectGlyphs(*s);
    for (int byte = 0; byte < 256; ++byte) {
        ShownCell cell = AsSeen(s->Cell(1 + byte % 64, GlyphRow + byte / 64));
        EXPECT_EQ(cell.Fg, cell.Char == U' ' ? -1 : 7) << Hex(byte);
        EXPECT_EQ(cell.Bg, 0) << Hex(byte);
        EXPECT_FALSE(cell.Bold || cell.Blink || cell.Reverse || cell.Underline) << Hex(byte);
    }
    for (int attr = 0; attr < 128; ++attr) {
        ExpectSampleText(*s, SampleColumn(attr), SampleRowOf(attr), static_cast<Attr>(attr));
        ExpectLook(*s, SampleColumn(attr), SampleRowOf(attr), {TerminalColour(attr & 15), TerminalColour(attr >> 4)},
                   static_cast<Attr>(attr));
    }
    ExpectLook(*s, 1, BlinkRow, {7, 0, false, false, false, true}, 0x87);
    ExpectLook(*s, 5, BlinkRow, {0, 7, false, false, false, true}, 0xF0);
    ExpectLook(*s, 9, BlinkRow, {11, 4, false, false, false, true}, 0x9E);
}

TEST(TerminalDrawing, EightColourTerminalShowsBrightForegroundsBold) {
    // screen has 8 colours and 64 pairs, and none of the extended key names.
    auto s = StartDrawnProbe({"TERM=screen"});
    ExpectGlyphs(*s);
    for (int attr = 0; attr < 128; ++attr) {
        int fg = attr & 15, bg = attr >> 4;
        Look want{TerminalColour(fg & 7), TerminalColour(bg), (fg & 8) != 0};
        bool blank = false;
        if (bg == 0 && fg == 0) {  // no pair for black on black: a blank
            want.Fg = 7;
            blank = true;
        }
        if (bg == 0 && fg == 8) want = {7, 0};  // dark grey stays readable
        ExpectSampleText(*s, SampleColumn(attr), SampleRowOf(attr), static_cast<Attr>(attr), blank);
        ExpectLook(*s, SampleColumn(attr), SampleRowOf(attr), want, static_cast<Attr>(attr));
    }
    ExpectLook(*s, 9, BlinkRow, {3, 4, true, false, false, true}, 0x9E);
}

// A monochrome PC display: black on black invisible, dark on light reverse,
// foreground 1 underlined, bit 3 bold, bit 7 blinking.
TEST(TerminalDrawing, NoColorDrawsAsAMonochromeDisplay) {
    auto s = StartDrawnProbe({"TERM=xterm-256color", "NO_COLOR=1"}, "mode 7");
    ExpectGlyphs(*s);
    for (int attr = 0; attr < 128; ++attr) {
        int fg = attr & 7, bg = (attr >> 4) & 7;
        bool invisible = fg == 0 && bg == 0;
        Look want{-1, -1};
        if (!invisible) {
            want.Bold = (attr & 8) != 0;
            want.Reverse = fg == 0;
            want.Underline = fg == 1 && bg == 0;
        }
        ExpectSampleText(*s, SampleColumn(attr), SampleRowOf(attr), static_cast<Attr>(attr), invisible);
        ExpectLook(*s, SampleColumn(attr), SampleRowOf(attr), want, static_cast<Attr>(attr));
    }
    ExpectLook(*s, SampleColumn(0x07), SampleRowOf(0x07), {-1, -1}, 0x07);
    ExpectLook(*s, SampleColumn(0x0F), SampleRowOf(0x0F), {-1, -1, true}, 0x0F);
    ExpectLook(*s, SampleColumn(0x70), SampleRowOf(0x70), {-1, -1, false, false, true}, 0x70);
    ExpectLook(*s, SampleColumn(0x01), SampleRowOf(0x01), {-1, -1, false, true}, 0x01);
    ExpectLook(*s, 5, BlinkRow, {-1, -1, false, false, true, true}, 0xF0);
}

// Outside UTF-8 the box pieces come from the terminal's line drawing (the
// emulator shows them as the Unicode lines) and the rest as plain ASCII.
TEST(TerminalDrawing, WithoutUtf8BoxPiecesUseLineDrawingAndTheRestAscii) {
    auto s = StartDrawnProbe({"TERM=xterm-256color", "LC_ALL=C"});
    struct GlyphCase {
        std::uint8_t Byte;
        char32_t Shown;
    };
    const GlyphCase cases[] = {
        {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xD9, U'\u2518'}, {0xC5, U'\u253C'},
        {0xC9, U'\u250C'}, {0xCD, U'\u2500'}, {0xBA, U'\u2502'}, {0xB1, U'\u2592'},
        {0x41, U'A'},      {0x01, U'O'},      {0x90, U'E'},      {0x00, U' '},      {0x7E, U'~'},
    };
    for (const GlyphCase& c : cases)
        EXPECT_EQ(s->Cell(1 + c.Byte % 64, GlyphRow + c.Byte / 64).Char, c.Shown) << Hex(c.Byte);
}

struct KeyCase {
    const char* Name;
    std::string Bytes;
    std::string Echo;  // as the probe shows the codes it read; of several keys the last
    int Keys = 1;      // how many keys the bytes make
};

// Types each key and waits for the probe's echo of it, numbered so that
// two equal keys in a row still show apart.
void ExpectKeys(TerminalSession& s, const std::vector<KeyCase>& keys) {
    int count = 0;
    for (const KeyCase& key : keys) {
        s.Send(key.Bytes);
        if (key.Echo.empty()) continue;  // dropped: the next key shows it
        count += key.Keys;
        std::string echo = "#" + std::to_string(count) + " " + key.Echo;
        // Past a lost or extra key the counts no longer match: stop there.
        ASSERT_TRUE(s.WaitForRow(KeyRow, echo + " ")) << key.Name << ": wanted " << echo << ", got " << s.RowText(KeyRow);
    }
}

// Without an erase character both ^H and DEL are Backspace.
TEST(TerminalKeys, XtermSequencesBecomePcKeys) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"}, "mode 3", NoErase);
    ExpectKeys(*s, {
                       {"Esc alone", "\033", "1B"},
                       {"Alt-R", "\033r", "00 13"},
                       {"Alt-Shift-R", "\033R", "00 13"},
                       {"Alt-G", "\033g", "00 22"},
                       {"Alt-J", "\033j", "00 24"},
                       {"Alt-C", "\033c", "00 2E"},
                       {"Alt-B", "\033b", "00 30"},
                       {"F1", "\033OP", "00 3B"},
                       {"F9", "\033[20~", "00 43"},
                       {"F10", "\033[21~", "00 44"},
                       {"F11", "\033[23~", "00 85"},
                       {"F12", "\033[24~", "00 86"},
                       {"Home", "\033OH", "00 47"},
                       {"Home, normal mode", "\033[H", "00 47"},
                       {"Up", "\033OA", "00 48"},
                       {"Up, normal mode", "\033[A", "00 48"},
                       {"PgUp", "\033[5~", "00 49"},
                       {"Left", "\033OD", "00 4B"},
                       {"Right", "\033OC", "00 4D"},
                       {"End", "\033OF", "00 4F"},
                       {"Down", "\033OB", "00 50"},
                       {"PgDn", "\033[6~", "00 51"},
                       {"Ins", "\033[2~", "00 52"},
                       {"Del", "\033[3~", "00 53"},
                       {"Ctrl-Left", "\033[1;5D", "00 73"},
                       {"Ctrl-Right", "\033[1;5C", "00 74"},
                       {"Ctrl-End", "\033[1;5F", "00 75"},
                       {"Ctrl-PgDn", "\033[6;5~", "00 76"},
                       {"Ctrl-Home", "\033[1;5H", "00 77"},
                       {"Ctrl-PgUp", "\033[5;5~", "00 84"},
                       {"Shift-Left", "\033[1;2D", "00 4B"},
                       {"Alt-Left", "\033[1;3D", "00 9B"},
                       {"Shift-Tab", "\033[Z", "00 0F"},
                       {"Esc alone again", "\033", "1B"},
                       {"Backspace", "\x7f", "08"},
                       {"Alt-Backspace", "\033\x7f", "00 0E"},
                       {"Ctrl-H", "\b", "08"},
                       {"Ctrl-Backspace", "\033[127;5u", "7F"},
                       {"Enter", "\r", "0D"},
                       {"Tab", "\t", "09"},
                       {"Ctrl-A", "\x01", "01"},
                       {"Ctrl-S", "\x13", "13"},
                       {"Ctrl-Q", "\x11", "11"},
                       {"Ctrl-Y", "\x19", "19"},
                       {"e acute", "\xC3\xA9", "82"},
                       {"box piece", "\xE2\x95\x94", "C9"},
                       {"euro sign, not in the code page: E U R", "\xE2\x82\xAC", "52", 3},
                       {"a", "a", "61"},
                       {"unknown sequence, dropped", "\033[99~", ""},
                       {"z", "z", "7A"},
                   });
}

// tmux sends Home and End in the VT220 way and the modified keys as xterm
// does.
TEST(TerminalKeys, TmuxSequencesBecomePcKeys) {
    auto s = StartDrawnProbe({"TERM=tmux-256color"});
    ExpectKeys(*s, {
                       {"Esc alone", "\033", "1B"},
                       {"Alt-R", "\033r", "00 13"},
                       {"F9", "\033[20~", "00 43"},
                       {"F10", "\033[21~", "00 44"},
                       {"Ctrl-Left", "\033[1;5D", "00 73"},
                       {"Ctrl-Home", "\033[1;5H", "00 77"},
                       {"Home", "\033[1~", "00 47"},
                       {"End", "\033[4~", "00 4F"},
                       {"Ctrl-End", "\033[1;5F", "00 75"},
                       {"Backspace", "\x7f", "08"},
                   });
}

// screen's description names no modified keys; the known sequences of
// xterm and rxvt still work.
TEST(TerminalKeys, DescriptionsWithoutExtendedNamesStillKnowTheModifiedKeys) {
    auto s = StartDrawnProbe({"TERM=screen"});
    ExpectKeys(*s, {
                       {"Ctrl-Left", "\033[1;5D", "00 73"},
                       {"Ctrl-Right", "\033[1;5C", "00 74"},
                       {"Ctrl-Home", "\033[1;5H", "00 77"},
                       {"Ctrl-End", "\033[1;5F", "00 75"},
                       {"Ctrl-PgUp", "\033[5;5~", "00 84"},
                       {"Ctrl-PgDn", "\033[6;5~", "00 76"},
                       {"Ctrl-Left, rxvt", "\033Od", "00 73"},
                       {"Ctrl-Home, rxvt", "\033[7^", "00 77"},
                       {"Home", "\033[1~", "00 47"},
                       {"End", "\033[4~", "00 4F"},
                       {"F1", "\033OP", "00 3B"},
                       {"Esc alone", "\033", "1B"},
                       {"Alt-R", "\033r", "00 13"},
                   });
}

TEST(TerminalKeys, RxvtAndLinuxConsoleSequences) {
    {
        auto s = StartDrawnProbe({"TERM=rxvt-unicode"});
        ExpectKeys(*s, {
                           {"Ctrl-Left", "\033Od", "00 73"},
                           {"Ctrl-Right", "\033Oc", "00 74"},
                           {"Ctrl-Home", "\033[7^", "00 77"},
                           {"Ctrl-End", "\033[8^", "00 75"},
                           {"Home", "\033[7~", "00 47"},
                           {"F1", "\033[11~", "00 3B"},
                           {"Alt-Left", "\033\033[D", "00 9B"},
                           {"Shift-Tab", "\033[Z", "00 0F"},
                       });
    }
    {
        auto s = StartDrawnProbe({"TERM=linux"});
        ExpectKeys(*s, {
                           {"F1", "\033[[A", "00 3B"},
                           {"F5", "\033[[E", "00 3F"},
                           {"Home", "\033[1~", "00 47"},
                           {"End", "\033[4~", "00 4F"},
                           {"Ctrl-Left", "\033[1;5D", "00 73"},
                           {"Shift-Tab", "\033\t", "00 0F"},
                       });
    }
}

// The line discipline's erase character is Backspace; the other of ^H and
// DEL is Ctrl-Backspace (7Fh), as xterm sends ^H for it. The sequences that
// only Ctrl-Backspace sends stay its own.
TEST(TerminalKeys, TheEraseCharacterSaysWhichIsBackspace) {
    struct EraseCase {
        const char* Name;
        int Erase;
        std::vector<KeyCase> Keys;
    };
    const EraseCase cases[] = {
        {"erase ^?", 0x7F,
         {{"DEL", "\x7f", "08"},
          {"^H", "\b", "7F"},
          {"Alt-Backspace", "\033\x7f", "00 0E"},
          {"Ctrl-Backspace, kitty's way", "\033[127;5u", "7F"},
          {"Ctrl-Backspace, xterm's modifyOtherKeys", "\033[27;5;127~", "7F"}}},
        {"erase ^H", 0x08,
         {{"^H", "\b", "08"},
          {"DEL", "\x7f", "7F"},
          {"Alt-Backspace", "\033\b", "00 0E"},
          {"Ctrl-Backspace, kitty's way", "\033[127;5u", "7F"}}},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* type : {"xterm-256color", "linux"}) {
            SCOPED_TRACE(type);
            auto s = StartDrawnProbe({std::string("TERM=") + type}, "mode 3", c.Erase);
            ExpectKeys(*s, c.Keys);
        }
    }
}

// Milliseconds from typing these bytes until the probe shows this echo.
int MsToEcho(TerminalSession& s, std::string_view bytes, const std::string& echo) {
    auto sent = std::chrono::steady_clock::now();
    s.Send(bytes);
    EXPECT_TRUE(s.WaitForRow(KeyRow, echo)) << s.RowText(KeyRow);
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
}

// ESCDELAY is the one timeout of a lone Esc: curses' own default of a whole
// second is never used, and a value that is not a number is the default.
// Only the second is a bound: a loaded machine may take its time to echo.
TEST(TerminalKeys, ALoneEscWaitsTheEscapeDelay) {
    {
        auto s = StartDrawnProbe({"TERM=xterm-256color", "ESCDELAY=100"});
        int ms = MsToEcho(*s, "\033", "#1 1B ");
        EXPECT_GE(ms, 100);
        EXPECT_LT(ms, 1000);
    }
    for (const char* setting : {"ESCDELAY=", "ESCDELAY=soon", "ESCDELAY=-5"}) {
        SCOPED_TRACE(setting);
        auto s = StartDrawnProbe({"TERM=xterm-256color", setting});
        EXPECT_LT(MsToEcho(*s, "\033", "#1 1B "), 1000);
    }
}

// Alt arrives as Esc and the key: within the delay the two are one key.
// The delay is long, so that the pause between them stays within it on a
// loaded machine.
TEST(TerminalKeys, AKeyWithinTheEscapeDelayMakesAnAltKey) {
    auto s = StartDrawnProbe({"TERM=xterm-256color", "ESCDELAY=5000"});
    s->Send("\033");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->Send("r");
    EXPECT_TRUE(s->WaitForRow(KeyRow, "#1 00 13 ")) << s->RowText(KeyRow);
}

TEST(TerminalKeys, KeysTypedDuringADrawAreNotLost) {
    auto s = StartProbe({"TERM=xterm-256color"});
    s->Send("abc");
    EXPECT_TRUE(s->WaitForRow(KeyRow, "#3 63 "));
}

// A character comes in the locale's charset, which curses decodes; it
// becomes its code page byte, the bytes of its plain form or '?'.
TEST(TerminalKeys, ACharacterTypedInUtf8BecomesItsCodePageKey) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    ExpectKeys(*s, {
                       {"e acute", "\xC3\xA9", "82"},
                       {"an emoji, which the code page lacks", "\xF0\x9F\x98\x80", "3F"},
                       {"a", "a", "61"},
                   });
    // A locale that does not exist leaves the C one: ASCII still types.
    s = StartDrawnProbe({"TERM=xterm-256color", "LC_ALL=xx_NO.SUCH-CHARSET"});
    ExpectKeys(*s, {{"a", "a", "61"}});
}

// In a Latin-1 or Latin-9 terminal a letter is one byte. The locales are
// made for the test from glibc's character maps (Debian's locales).
TEST(TerminalKeys, ACharacterTypedInALatinCharsetBecomesItsCodePageKey) {
    struct CharsetCase {
        std::string Charset;
        std::vector<KeyCase> Keys;
    };
    const CharsetCase cases[] = {
        {"ISO-8859-1", {{"e acute", "\xE9", "82"}, {"the currency sign, which the code page lacks", "\xA4", "3F"}}},
        {"ISO-8859-15", {{"e acute", "\xE9", "82"}, {"the euro sign: E U R", "\xA4", "52", 3}}},
    };
    TempDir locales;
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.Charset);
        const std::string name = "C." + c.Charset;
        const std::string make = "localedef -i C -f " + c.Charset + " '" + locales.File(name) + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a " << c.Charset << " locale";
        auto s = StartDrawnProbe({"TERM=xterm-256color", "LC_ALL=" + name, "LOCPATH=" + locales.Path.string()});
        ExpectKeys(*s, c.Keys);
    }
}

// --- Cursor ----------------------------------------------------------------

TEST(TerminalCursor, ShapesFollowTheConsoleCursor) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    // The colour start shape, 6-7, is an underline; blinking as on the PC.
    EXPECT_TRUE(s->CursorVisible());
    EXPECT_EQ(s->CursorShape(), 2);
    EXPECT_TRUE(s->CursorBlinking());
    s->Send("b");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 62"));
    s->WaitQuiet();
    EXPECT_EQ(s->CursorShape(), 1);
    EXPECT_TRUE(s->CursorVisible());
    s->Send("h");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#2 68"));
    s->WaitQuiet();
    EXPECT_FALSE(s->CursorVisible());
    s->Send("l");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#3 6C"));
    s->WaitQuiet();
    EXPECT_TRUE(s->CursorVisible());
    EXPECT_EQ(s->CursorShape(), 2);
    // At the end of the echo on the key row.
    EXPECT_EQ(s->CursorRow(), KeyRow);
    EXPECT_EQ(s->CursorColumn(), 6);
}

TEST(TerminalCursor, WithoutCursorStylesHidingStillWorks) {
    auto s = StartDrawnProbe({"TERM=screen"});
    s->Send("h");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 68"));
    s->WaitQuiet();
    EXPECT_FALSE(s->CursorVisible());
    s->Send("b");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#2 62"));
    s->WaitQuiet();
    EXPECT_TRUE(s->CursorVisible());
}

// --- The terminal's life -----------------------------------------------------

// What every end of the run leaves: the shell's screen, a visible cursor
// in the terminal's own shape, cooked mode, Alt no longer sent as Esc.
void ExpectRestored(const TerminalSession& s) {
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(s.Cooked());
    const std::string& out = s.Output();
    EXPECT_NE(out.rfind("\033[?1036l"), std::string::npos);
    EXPECT_GT(out.rfind("\033[?1036l"), out.rfind("\033[?1036h"));
    // The terminal's own colours (xterm's op), and no colour or attribute
    // set after them in the rest of the restore, which ends with Alt sent
    // as Esc no more. (A sanitizer's report may follow, in colour.)
    const std::string own_colours = "\033[39;49m";
    std::size_t restored = out.rfind("\033[?1036l");
    std::size_t own = out.rfind(own_colours, restored);
    ASSERT_NE(own, std::string::npos);
    EXPECT_FALSE(std::regex_search(out.substr(own + own_colours.size(), restored - own - own_colours.size()),
                                   std::regex("\x1b\\[[0-9;]*m")));
    // xterm's Se after any Ss that set a blinking underline or block.
    ASSERT_NE(out.rfind("\033[2 q"), std::string::npos);
    EXPECT_GT(out.rfind("\033[2 q"), out.rfind("\033[3 q") + 1);
    EXPECT_GT(out.rfind("\033[2 q"), out.rfind("\033[1 q") + 1);
}

TEST(TerminalLife, NormalEndRestoresTheTerminal) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    EXPECT_TRUE(s->AltScreen());
    EXPECT_FALSE(s->Cooked());
    s->Send("b\x18");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectRestored(*s);
}

TEST(TerminalLife, ATerminalThatCannotPlaceTheCursorIsRefused) {
    for (const char* type : {"dumb", "no-such-terminal"}) {
        auto s = StartProbe({std::string("TERM=") + type});
        EXPECT_EQ(s->WaitExit(), 1) << type;
        EXPECT_TRUE(s->WaitForText(std::string("cannot use the terminal type \"") + type + "\"")) << type;
        EXPECT_TRUE(s->Cooked());
    }
}

TEST(TerminalLife, CtrlCIsCtrlBreak) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    s->Send("\x03");
    EXPECT_EQ(s->WaitExit(), 255);
    ExpectRestored(*s);
    // The report stays readable on the shell's screen.
    EXPECT_TRUE(s->WaitForText("^C", 0));
}

TEST(TerminalLife, TerminationSignalsEndTheRunWithTheTerminalRestored) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        auto s = StartDrawnProbe({"TERM=xterm-256color"});
        s->Send("b");
        ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 62"));
        s->Signal(signal);
        EXPECT_EQ(s->WaitExit(), 128 + signal);
        ExpectRestored(*s);
    }
}

// The crash goes on to whatever handled it before (under a sanitizer, its
// report), so only the end by a signal is certain.
TEST(TerminalLife, CrashSignalsRestoreTheTerminal) {
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        auto s = StartDrawnProbe({"TERM=xterm-256color"});
        s->Send("b");
        ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 62"));
        s->Signal(signal);
        std::optional<int> code = s->WaitExit();
        ASSERT_TRUE(code.has_value());
#ifdef __SANITIZE_ADDRESS__
        EXPECT_NE(*code, 0);  // the sanitizer's report ends the run with its own code
#else
        EXPECT_GT(*code, 128);
#endif
        ExpectRestored(*s);
    }
}

// Whatever the program throws, the terminal comes back, one line says
// what happened, and the code is the one for an internal error.
TEST(TerminalLife, AnExceptionRestoresTheTerminalAndEndsWithTheInternalErrorCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"t", "Quillomatic stopped on an internal error: the probe was told to fail"},
        {"u", "Quillomatic stopped on an internal error."},
    };
    for (const auto& [key, report] : cases) {
        SCOPED_TRACE(key);
        auto s = StartDrawnProbe({"TERM=xterm-256color"});
        s->Send("b");
        ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 62"));
        s->Send(key);
        EXPECT_EQ(s->WaitExit(), InternalErrorExitCode);
        ExpectRestored(*s);
        EXPECT_TRUE(s->WaitForText(report, 0)) << s->RowText(1);
    }
}

TEST(TerminalLife, TooSmallTerminalShowsANoticeUntilResized) {
    auto s = StartProbe({"TERM=xterm-256color"}, 20, 60);
    ASSERT_TRUE(s->WaitForRow(1, "Quillomatic needs a terminal of at least 80x25;"));
    EXPECT_TRUE(s->WaitForRow(2, "this one is 60x20."));
    // Keys typed while the notice shows are dropped, with a bell.
    const std::size_t before = s->Output().size();
    s->Send("a");
    ASSERT_TRUE(s->WaitUntil([&] { return s->Output().find('\a', before) != std::string::npos; }));
    EXPECT_TRUE(s->WaitQuiet());
    EXPECT_FALSE(s->WaitForText("#1", 0));
    s->Resize(25, 80);
    ASSERT_TRUE(s->WaitForText("mode 3"));
    EXPECT_TRUE(s->WaitQuiet());
    EXPECT_FALSE(s->WaitForText("#1", 0));
    s->Send("a");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 61"));
    s->WaitQuiet();
    ExpectGlyphs(*s);
    EXPECT_EQ(s->RowText(SampleRow).substr(0, 8), " 00  01 ");
    // Smaller again, by one column, and back.
    s->Resize(25, 79);
    ASSERT_TRUE(s->WaitForRow(2, "this one is 79x25."));
    s->Resize(30, 100);
    ASSERT_TRUE(s->WaitForText("mode 3"));
    s->WaitQuiet();
    ExpectGlyphs(*s, 10, 2);
    s->Send("\033[21~");
    EXPECT_TRUE(s->WaitForText("#2 00 44"));
    EXPECT_EQ(s->RowText(KeyRow + 2).substr(10, 9), "#2 00 44 ");
}

// In a larger terminal the screen stands in the middle, and moves there
// again after each resize; the margins are blank in the PC's default
// attribute (light grey on black), or the terminal's own colours without
// colour.
TEST(TerminalLife, ALargerTerminalShowsTheScreenCentred) {
    struct Size {
        int Rows, Columns, Left, Top;
    };
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "NO_COLOR");
        std::vector<std::string> settings = {"TERM=xterm-256color"};
        if (!colour) settings.push_back("NO_COLOR=1");
        auto s = StartProbe(settings, 30, 100);
        ASSERT_TRUE(s->WaitForText(colour ? "mode 3" : "mode 7"));
        ASSERT_TRUE(s->WaitForText(" 87  F0  9E "));
        int count = 0;
        for (Size size : {Size{30, 100, 10, 2}, Size{27, 91, 5, 1}, Size{25, 80, 0, 0}, Size{31, 82, 1, 3}}) {
            SCOPED_TRACE(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
            if (size.Rows != s->Rows() || size.Columns != s->Columns()) s->Resize(size.Rows, size.Columns);
            // A key shows that the program has drawn the new size.
            s->Send("a");
            std::string echo = "#" + std::to_string(++count) + " 61 ";
            ASSERT_TRUE(s->WaitForText(echo)) << s->RowText(size.Top + KeyRow);
            s->WaitQuiet();
            ExpectGlyphs(*s, size.Left, size.Top);
            EXPECT_EQ(s->RowText(size.Top + KeyRow).substr(size.Left, echo.size()), echo);
            EXPECT_EQ(s->CursorRow(), size.Top + KeyRow);
            EXPECT_EQ(s->CursorColumn(), size.Left + static_cast<int>(echo.size()));
            for (int row = 1; row <= size.Rows; ++row)
                for (int column = 1; column <= size.Columns; ++column) {
                    bool inside = row > size.Top && row <= size.Top + 25 && column > size.Left &&
                                  column <= size.Left + 80;
                    if (inside) continue;
                    ShownCell cell = AsSeen(s->Cell(column, row));
                    SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
                    ASSERT_EQ(cell.Char, U' ');
                    ASSERT_EQ(cell.Bg, colour ? 0 : -1);
                    ASSERT_FALSE(cell.Reverse || cell.Underline || cell.Blink);
                }
        }
    }
}

// Ctrl-Z hands the terminal back and takes it again afterwards. The probe
// is its own session leader here, so the stop itself does not happen; the
// terminal must still be restored and then repainted in full.
TEST(TerminalLife, CtrlZRestoresAndRepaintsOnResume) {
    auto s = StartDrawnProbe({"TERM=xterm-256color"});
    std::size_t before = s->Output().size();
    s->Send("\x1a");
    s->Send("a");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#1 61"));
    s->WaitQuiet();
    std::string after = s->Output().substr(before);
    std::size_t left = after.find("\033[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(after.find("\033[?1049h", left), std::string::npos);
    EXPECT_TRUE(s->AltScreen());
    ExpectGlyphs(*s);
}

// The keys typed while the notice shows are dropped, but Ctrl-C ends the
// run; and nothing is left for the shell.
TEST(TerminalLife, CtrlCEndsTheRunWhileTheNoticeShowsAndNoKeyIsLeftForTheShell) {
    // The shell ignores Ctrl-C itself; the probe catches it all the same.
    TerminalSession s({"/bin/sh", "-c",
                       "trap '' INT; \"$0\"; echo \"exit $?\"; stty -icanon min 0 time 2; printf 'left['; cat; echo ']'",
                       TERMINAL_PROBE},
                      {"TERM=xterm-256color", "ESCDELAY=25"}, 20, 60);
    ASSERT_TRUE(s.WaitForRow(1, "Quillomatic needs a terminal of at least 80x25;"));
    s.Send("qa\033");
    EXPECT_TRUE(s.WaitQuiet());
    s.Send("\x03");
    ASSERT_TRUE(s.WaitForText("exit 255")) << s.RowText(1);
    ASSERT_TRUE(s.WaitForText("left[]")) << s.RowText(3);
    EXPECT_EQ(s.WaitExit(), 0);
}

// Every wait on the terminal failing, nothing could wake the program: it
// ends as having lost its terminal instead of spinning.
TEST(TerminalLife, AWaitThatKeepsFailingEndsTheRunAsATerminalLost) {
    auto s = StartProbe({"TERM=xterm-256color", "QUILLO_FAULT=poll"});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s->WaitExit(), TerminalLostExitCode);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ExpectRestored(*s);
    EXPECT_TRUE(s->WaitForText("Quillomatic lost its terminal: waiting for it failed (", 0)) << s->RowText(1);
}

// --- A terminal that does not read -------------------------------------------

// The process the shell of a session started.
pid_t ChildOf(pid_t shell) {
    std::string path = "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children";
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(path);
        pid_t child = 0;
        if (in >> child && child > 0) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// True once the process sits in write(2), within timeout_ms.
bool BlockedInWrite(pid_t pid, int timeout_ms = 5000) {
    const std::string write_call = std::to_string(SYS_write) + " ";
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        std::string line;
        std::getline(in, line);
        if (line.starts_with(write_call)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A file's text once it is there and ends its line, within timeout_ms;
// empty if it never is.
std::string WaitForFile(const std::filesystem::path& path, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 5) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.ends_with("\n")) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

// The terminal's output stalls (an ssh session frozen): the probe floods
// it and sits in write(2) once nobody reads. An end signal still ends the
// run within a second, Ctrl-C's SIGINT and a crash signal too, with the line modes the shell
// had and the terminal's descriptor blocking again, as the shell shares
// it. The harness reads nothing until the run has ended.
TEST(TerminalStall, SignalsEndTheRunWithinASecondWhileNobodyReads) {
    const std::pair<int, int> cases[] = {
        {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGQUIT, 128 + SIGQUIT}, {SIGINT, 255}};
    for (auto [signal, code] : cases) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        // Nothing of the shell's own goes to the terminal: its report of a
        // signal's end would wait there for ever. The probe's own report
        // ("^C") does, and must not wait.
        TerminalSession s({"/bin/sh", "-c",
                           "exec 3>&2 2>/dev/null; sh -c 'exec \"$0\" 2>&3 3>&-' \"$0\"; echo $? > \"$1\"; "
                           "grep flags /proc/self/fdinfo/0 > \"$2\"",
                           TERMINAL_PROBE, dir.File("status"), dir.File("flags")},
                          {"TERM=xterm-256color", "ESCDELAY=25"});
        ASSERT_TRUE(s.WaitForRow(BlinkRow, " 87  F0  9E "));
        ASSERT_TRUE(s.WaitQuiet());
        pid_t probe = ChildOf(s.Pid());
        ASSERT_GT(probe, 0);
        s.Send("f");
        ASSERT_TRUE(BlockedInWrite(probe));
        EXPECT_FALSE(s.Cooked());
        auto sent = std::chrono::steady_clock::now();
        kill(probe, signal);
        std::string status = WaitForFile(dir.Path / "status", 5000);
        auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(status, std::to_string(code) + "\n");
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_TRUE(s.Cooked());
        // "flags:\t0100002": octal.
        std::string flags = WaitForFile(dir.Path / "flags", 5000);
        ASSERT_TRUE(flags.starts_with("flags:")) << flags;
        EXPECT_EQ(std::stol(flags.substr(6), nullptr, 8) & O_NONBLOCK, 0) << flags;
        EXPECT_EQ(s.WaitExit(), 0);
    }
}

// --- The key trace -----------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST(TerminalTrace, RecordsEachByteSequenceAndTheKeyItBecame) {
    TempDir dir;
    dir.Write("keys.trace", "an earlier run\n");
    auto s = StartDrawnProbe({"TERM=xterm-256color", "QUILLO_TRACE=" + dir.File("keys.trace")});
    ExpectKeys(*s, {
                       {"F9", "\033[20~", "00 43"},
                       {"Esc alone", "\033", "1B"},
                       {"Alt-R", "\033r", "00 13"},
                       {"unknown sequence, dropped", "\033[99~", ""},
                       {"e acute", "\xC3\xA9", "82"},
                       {"euro sign, not in the code page: E U R", "\xE2\x82\xAC", "52", 3},
                       {"Backspace", "\x7f", "08"},
                       {"a quote", "\"", "22"},
                   });
    // Esc, then Shift-Tab, which has no Alt form: two keys from one read.
    s->Send("\033\033[Z");
    ASSERT_TRUE(s->WaitForRow(KeyRow, "#11 00 0F ")) << s->RowText(KeyRow);
    s->Send("\x18");
    ASSERT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(Lines(dir.Read("keys.trace")), (std::vector<std::string>{
                                                 "an earlier run",
                                                 "-- TERM=xterm-256color, erase \"\\x7F\", Esc timeout 25 ms",
                                                 "\"\\e[20~\" -> 00 43",
                                                 "\"\\e\" -> 1B",
                                                 "\"\\er\" -> 00 13",
                                                 "\"\\e[99~\" -> none",
                                                 "\"\\xC3\\xA9\" -> 82",
                                                 "\"\\xE2\\x82\\xAC\" -> 45, 55, 52",
                                                 "\"\\x7F\" -> 08",
                                                 "\"\\\"\" -> 22",
                                                 "\"\\e\\e[Z\" -> 1B, 00 0F",
                                                 "\"\\x18\" -> 18",
                                             }));
}

TEST(TerminalTrace, ATraceThatCannotBeWrittenIsRefusedBeforeTheTerminalIsTaken) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("no-such-dir/keys.trace"), std::strerror(ENOENT)},
        // A FIFO nobody reads would hold the start for ever.
        {dir.File("fifo"), "not a regular file"},
        {"/dev/full", "not a regular file"},
    };
    for (const auto& [path, why] : cases) {
        auto s = StartProbe({"TERM=xterm-256color", "QUILLO_TRACE=" + path});
        EXPECT_EQ(s->WaitExit(), 1) << path;
        const std::string said = "Quillomatic cannot write its key trace to " + path + ": " + why + ".";
        EXPECT_NE(s->Output().find(said), std::string::npos) << s->Output();
        EXPECT_FALSE(s->AltScreen());
        EXPECT_TRUE(s->Cooked());
    }
}

// A write that fails halfway (here a file-size limit) stops the trace; the
// run goes on, and once the terminal is the shell's again it says so once.
TEST(TerminalTrace, AFailedWriteStopsTheTraceAndIsToldOnceAtTheEnd) {
    TempDir dir;
    const std::string trace = dir.File("keys.trace");
    TerminalSession s({"/bin/sh", "-c", "ulimit -S -f 1; exec \"$0\"", TERMINAL_PROBE},
                      {"TERM=xterm-256color", "ESCDELAY=25", "QUILLO_TRACE=" + trace});
    ASSERT_TRUE(s.WaitForText("mode 3")) << s.RowText(1);
    // Some 60 lines of 11 bytes: past the limit of 512.
    for (int key = 0; key < 60; ++key) {
        s.Send("a");
        ASSERT_TRUE(s.WaitForRow(KeyRow, "#" + std::to_string(key + 1) + " 61 ")) << s.RowText(KeyRow);
    }
    s.Send("\x18");
    ASSERT_EQ(s.WaitExit(), 0);
    const std::string said = "Quillomatic stopped its key trace to " + trace + ": " + std::strerror(EFBIG) + ".";
    const std::size_t at = s.Output().find(said);
    EXPECT_NE(at, std::string::npos) << s.Output();
    EXPECT_EQ(s.Output().find(said, at + 1), std::string::npos);
    EXPECT_LE(std::filesystem::file_size(trace), 512u);
    EXPECT_TRUE(s.Cooked());
}

}  // namespace

}  // namespace quill
