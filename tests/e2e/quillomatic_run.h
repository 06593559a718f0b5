// The real program in a terminal, on a BBS directory of the test's own,
// and how a PC attribute must look on the terminal kinds the tests use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bbs/node_record.h"
#include "common/types.h"
#include "terminal/terminal_look.h"
#include "e2e/terminal_session.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

// A BBS with these callers on nodes 1 on, and CONFIG.RA naming msg/ as the
// directory of node messages.
inline void WriteBbs(const TempDir& bbs, const std::vector<NodeRecord>& callers) {
    bbs.Write("USERON.BBS", EncodeUserOnFile(callers));
    std::filesystem::create_directory(bbs.Path / "msg");
    bbs.Write("CONFIG.RA", ConfigRecord(bbs.File("msg") + "/"));
}

// quillomatic with RA naming the BBS directory, plus these settings.
inline std::unique_ptr<TerminalSession> StartQuillomatic(const TempDir& bbs, std::vector<std::string> settings,
                                                         std::vector<std::string> args = {}) {
    settings.push_back("RA=" + bbs.Path.string());
    args.insert(args.begin(), QUILLOMATIC);
    return std::make_unique<TerminalSession>(args, WithSetting(settings, "ESCDELAY=25"));
}

// NODE<n>.RA as the BBS reads it: form feed, header, rule, colour codes,
// the message lines, the closing prompt; CR LF after every line.
inline std::string NodeMessageFile(const std::vector<std::string>& lines) {
    const std::string k = "\x0B[";
    const std::string header = k + "0B Message to:" + k + "0E \x06" "A " + k + "0B From The Sysop Via " + k +
                               "0DQuillomatic";
    EXPECT_EQ(header.size(), 63u);
    std::vector<std::string> file = {"\x0C", header, k + "01" + std::string(78, '\xC4'), "", k + "0F", ""};
    file.insert(file.end(), lines.begin(), lines.end());
    for (const char* closing : {"\x0B[0A", "", "Press <\xC4\xC4\xD9 to Continue\x01"}) file.push_back(closing);
    std::string bytes;
    for (const std::string& line : file) bytes += line + "\r\n";
    return bytes;
}

// From the node browser: S, the node number and Enter, then the empty
// editor window.
inline void OpenEditor(TerminalSession& s, const std::string& node) {
    s.Send("S");
    ASSERT_TRUE(s.WaitForText(" Send To Node ")) << s.RowText(16);
    s.Send(node);
    ASSERT_TRUE(s.WaitForText(" Send To Node " + node)) << s.RowText(16);
    s.Send("\r");
    ASSERT_TRUE(s.WaitForText(" Quillomat Editor ")) << s.RowText(3);
    ASSERT_TRUE(s.WaitForText("F10: Send Message")) << s.RowText(20);
    s.WaitQuiet();
}

// From the editor with a text not sent: Esc, and Y to the question whether
// it may go; then the browser's screen.
inline void LeaveEditorDiscarding(TerminalSession& s) {
    s.Send("\033");
    ASSERT_TRUE(s.WaitForText(" Discard this message?  Esc/Y: discard  N: keep ")) << s.RowText(19);
    s.Send("y");
    ASSERT_TRUE(s.WaitForText("QUILLOMATIC ver 2.0"));
}

// The characters of count cells from column on, as the terminal shows them.
inline std::u32string CellsAt(const TerminalSession& s, int column, int row, int count) {
    std::u32string chars;
    for (int i = 0; i < count; ++i) chars += s.Cell(column + i, row).Char;
    return chars;
}

// The terminal kinds the tests run on.
enum class Colours { Sixteen, Eight, Mono };

struct Look {
    int Fg = -1, Bg = -1;
    bool Bold = false, Reverse = false, Underline = false;
};

// Sixteen colours: as asked. Eight: the bright foregrounds bold. Mono: as
// a monochrome PC display decodes the attribute.
inline Look LookOf(Attr attr, Colours colours) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    switch (colours) {
    case Colours::Sixteen: return {TerminalColour(fg), TerminalColour(bg)};
    case Colours::Eight: return {TerminalColour(fg & 7), TerminalColour(bg), (fg & 8) != 0};
    case Colours::Mono: break;
    }
    if ((fg & 7) == 0 && bg == 0) return {};
    return {-1, -1, (fg & 8) != 0, (fg & 7) == 0, (fg & 7) == 1 && bg == 0};
}

// As far as the cell shows it.
inline void ExpectAttr(const TerminalSession& s, int column, int row, Attr attr, Colours colours = Colours::Sixteen) {
    ShownCell cell = AsSeen(s.Cell(column, row));
    Look look = LookOf(attr, colours);
    ShownCell want = AsSeen({cell.Char, look.Fg, look.Bg, look.Bold, look.Underline, look.Reverse, false});
    SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(row) + " attribute " +
                 std::to_string(attr));
    EXPECT_EQ(cell.Fg, want.Fg);
    EXPECT_EQ(cell.Bg, want.Bg);
    EXPECT_EQ(cell.Bold, want.Bold);
    EXPECT_EQ(cell.Reverse, want.Reverse);
    EXPECT_EQ(cell.Underline, want.Underline);
    EXPECT_FALSE(cell.Blink);
}

// The same attribute over columns first to last of a row.
inline void ExpectAttrRun(const TerminalSession& s, int first, int last, int row, Attr attr,
                          Colours colours = Colours::Sixteen) {
    for (int column = first; column <= last; ++column) ExpectAttr(s, column, row, attr, colours);
}

// What every end of the run leaves: the shell's screen, a visible cursor
// and the line discipline as a shell wants it.
inline void ExpectTerminalRestored(const TerminalSession& s) {
    EXPECT_FALSE(s.AltScreen());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(s.Cooked());
}

}  // namespace quill
