// The painter on real terminal descriptions: what it sends, fed to a
// terminal emulator (libvterm), makes it show what was asked for, cell for
// cell as far as cells show, however the screens follow each other; and a
// change costs the bytes of its cells, not a redraw of the colours.
#include <gtest/gtest.h>

#include <vterm.h>

#include <random>
#include <string>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>

#include "terminal/terminal_paint.h"

namespace quill {

namespace {

// The DEC line-drawing letters the tests draw, as the emulator shows them.
struct LineLetter {
    char Letter;
    std::string_view Shown;
};
constexpr LineLetter LineLetters[] = {{'q', "\u2500"}, {'x', "\u2502"}, {'l', "\u250C"}, {'j', "\u2518"}};

class Emulator {
public:
    Emulator(int rows, int columns) : Vt(vterm_new(rows, columns)) {
        vterm_set_utf8(Vt, 1);
        Screen = vterm_obtain_screen(Vt);
        vterm_screen_reset(Screen, 1);
    }
    ~Emulator() { vterm_free(Vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void Feed(const std::string& bytes) {
        vterm_input_write(Vt, bytes.data(), bytes.size());
        vterm_screen_flush_damage(Screen);
    }

    // The cell as a TermCell, a line-drawing glyph as the letter it was.
    TermCell Cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(Screen, VTermPos{row, column}, &cell);
        char text[8] = {};
        std::size_t length = vterm_screen_get_text(Screen, text, sizeof text, VTermRect{row, row + 1, column, column + 1});
        std::string_view glyph(text, length);
        TermCell shown;
        shown.Glyph = glyph.empty() ? ' ' : PackGlyph(glyph);
        for (const LineLetter& l : LineLetters)
            if (glyph == l.Shown) {
                shown.Glyph = static_cast<unsigned char>(l.Letter);
                shown.Look.LineDrawing = true;
            }
        shown.Look.Fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : cell.fg.indexed.idx;
        shown.Look.Bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : cell.bg.indexed.idx;
        shown.Look.Bold = cell.attrs.bold != 0;
        shown.Look.Underline = cell.attrs.underline != 0;
        shown.Look.Reverse = cell.attrs.reverse != 0;
        shown.Look.Blink = cell.attrs.blink != 0;
        return shown;
    }

    void Cursor(int& row, int& column) const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
        row = pos.row;
        column = pos.col;
    }

private:
    VTerm* Vt;
    VTermScreen* Screen;
};

// A terminal the painter draws for, and the looks its screens use.
struct TerminalCase {
    const char* Type;
    bool Utf8;
    int Colours;  // 0: monochrome, attributes only
};

const TerminalCase Terminals[] = {
    {"xterm-256color", true, 16}, {"tmux-256color", true, 16}, {"screen", true, 8},
    {"linux", true, 8},           {"xterm-256color", false, 16}, {"screen", false, 0},
};

class Screens {
public:
    Screens(const TerminalCase& t, unsigned seed) : T(t), Random(seed) {}

    Pen AnyPen() {
        Pen pen;
        if (T.Colours > 0) {
            pen.Fg = Pick(T.Colours);
            pen.Bg = Pick(8);
            pen.Bold = T.Colours == 8 && Pick(3) == 0;
        } else {
            pen.Bold = Pick(3) == 0;
            pen.Underline = Pick(4) == 0;
            pen.Reverse = Pick(4) == 0;
        }
        pen.Blink = Pick(10) == 0;
        return pen;
    }

    TermCell AnyCell(const Pen& pen) {
        TermCell cell{' ', pen};
        switch (Pick(6)) {
        case 0: break;  // a blank
        case 1:
            if (T.Utf8) {
                const std::string_view wide[] = {"\u2550", "\u2588", "\u00E9", "\u263A"};
                cell.Glyph = PackGlyph(wide[Pick(4)]);
            } else {
                cell.Glyph = static_cast<unsigned char>(LineLetters[Pick(4)].Letter);
                cell.Look.LineDrawing = true;
            }
            break;
        default: cell.Glyph = static_cast<GlyphBytes>('!' + Pick(94)); break;
        }
        return cell;
    }

    // Runs of cells in one pen, blank runs and single cells over what was
    // there: what a framed screen and its edits look like.
    void Change(std::vector<TermCell>& cells, int rows, int columns) {
        int changes = 1 + Pick(12);
        for (int i = 0; i < changes; ++i) {
            Pen pen = AnyPen();
            int row = Pick(rows), column = Pick(columns);
            int length = Pick(4) == 0 ? columns - column : 1 + Pick(std::min(20, columns - column));
            bool blank = Pick(3) == 0;
            for (int c = column; c < column + length; ++c)
                cells[row * columns + c] = blank ? TermCell{' ', pen} : AnyCell(pen);
        }
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }

private:
    TerminalCase T;
    std::mt19937 Random;
};

std::string Where(int row, int column) { return "row " + std::to_string(row) + " column " + std::to_string(column); }

void ExpectShows(const Emulator& emulator, const std::vector<TermCell>& want, int rows, int columns) {
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            TermCell shown = emulator.Cell(row, column);
            const TermCell& asked = want[row * columns + column];
            ASSERT_TRUE(LooksAlike(shown, asked))
                << Where(row, column) << ": shows " << std::hex << shown.Glyph << " fg " << std::dec << shown.Look.Fg
                << " bg " << shown.Look.Bg << ", asked " << std::hex << asked.Glyph << " fg " << std::dec
                << asked.Look.Fg << " bg " << asked.Look.Bg;
        }
}

struct Painting {
    explicit Painting(const TerminalCase& t, int rows = 25, int columns = 80)
        : Description(t.Type), Rows(rows), Columns(columns), Shown(rows, columns) {
        Painter.SetUp(ReadTerminalStrings());
        Painter.Resize(rows, columns);
        // What the program's start sends to use line drawing.
        Shown.Feed(Expand(Capability("enacs")));
    }

    std::string Paint(const std::vector<TermCell>& want, std::optional<std::pair<int, int>> end = std::nullopt) {
        std::string out;
        Painter.Paint(want, std::vector<bool>(static_cast<std::size_t>(Rows), true), out, end);
        Shown.Feed(out);
        return out;
    }

    TerminalDescription Description;
    int Rows, Columns;
    TerminalPainter Painter;
    Emulator Shown;
};

TEST(TerminalPainter, TheEmulatorShowsEveryScreenAskedFor) {
    for (const TerminalCase& t : Terminals)
        for (auto [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}}) {
            SCOPED_TRACE(std::string(t.Type) + (t.Utf8 ? " UTF-8 " : " C ") + std::to_string(columns) + "x" +
                         std::to_string(rows));
            Painting p(t, rows, columns);
            ASSERT_TRUE(p.Description.Loaded());
            Screens screens(t, 1234);
            Pen background = screens.AnyPen();
            std::vector<TermCell> want(static_cast<std::size_t>(rows * columns), TermCell{' ', background});
            for (int step = 0; step < 150; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                screens.Change(want, rows, columns);
                // Now and then the terminal shows something else meanwhile
                // (a resume), and everything is drawn anew.
                if (step % 50 == 49) {
                    p.Shown.Feed("\033[H\033[2J");
                    p.Painter.Forget();
                }
                // Every other drawing ends where the cursor is to stand, as
                // the program's do: it may save and restore the cursor.
                int row = screens.Pick(rows), column = screens.Pick(columns), at_row = -1, at_column = -1;
                const bool ending = step % 2 == 0;
                p.Paint(want, ending ? std::optional(std::pair{row, column}) : std::nullopt);
                ExpectShows(p.Shown, want, rows, columns);
                if (!ending) {
                    std::string out;
                    p.Painter.MoveTo(row, column, out);
                    p.Shown.Feed(out);
                }
                p.Shown.Cursor(at_row, at_column);
                ASSERT_EQ(at_row, row);
                ASSERT_EQ(at_column, column);
            }
        }
}

// What an update sends for small changes on xterm, once the screen is
// drawn and the cursor stands at row 5, column 10.
TEST(TerminalPainter, AChangeCostsItsCellsAndTheColoursStaySet) {
    const TerminalCase xterm{"xterm-256color", true, 16};
    const Pen field{0, 7}, window{8, 7};
    struct Case {
        const char* What;
        std::vector<std::pair<int, TermCell>> Cells;  // column on row 5, and its new cell
        std::string Sent;
    };
    const Case cases[] = {
        {"nothing changed", {}, ""},
        {"a character typed at the cursor", {{10, {'a', field}}}, "a"},
        {"a word typed at the cursor", {{10, {'a', field}}, {11, {'b', field}}}, "ab"},
        {"a blank that only changes its foreground", {{30, {' ', window}}}, ""},
        {"two cells on, past unchanged cells in the pen", {{12, {'c', field}}}, "xyc"},
        {"a character in the other colours", {{10, {'d', window}}}, "\033[90md"},
        {"a box piece", {{10, {PackGlyph("\u2550"), field}}}, "\u2550"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Painting p(xterm);
        std::vector<TermCell> want(25 * 80, TermCell{' ', field});
        for (int column = 10; column < 20; ++column)
            want[4 * 80 + column] = {static_cast<GlyphBytes>("xyzxyzxyzx"[column - 10]), field};
        p.Paint(want);
        std::string out;
        p.Painter.MoveTo(4, 10, out);
        p.Shown.Feed(out);
        for (const auto& [column, cell] : c.Cells) want[4 * 80 + column] = cell;
        EXPECT_EQ(p.Paint(want), c.Sent);
        ExpectShows(p.Shown, want, 25, 80);
    }
}

// A key's echo at the cursor and a change far from it (the editor's
// position on its frame line): the cursor saved after the echo and
// restored after the change, the colours as they were at the save.
TEST(TerminalPainter, AChangeAwayFromTheCursorComesBackByARestore) {
    const TerminalCase xterm{"xterm-256color", true, 16};
    const Pen field{0, 7}, frame{15, 1};
    Painting p(xterm);
    std::vector<TermCell> want(25 * 80, TermCell{' ', field});
    p.Paint(want, std::pair{3, 10});
    want[3 * 80 + 10] = {'e', field};
    want[18 * 80 + 62] = {'3', frame};
    EXPECT_EQ(p.Paint(want, std::pair{3, 11}), "e\0337\033[19;63H\033[97m\033[41m3\0338");
    ExpectShows(p.Shown, want, 25, 80);
    int row = -1, column = -1;
    p.Shown.Cursor(row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 11);
    // The restore set the field's colours again: the next echo needs none.
    want[3 * 80 + 11] = {'f', field};
    EXPECT_EQ(p.Paint(want, std::pair{3, 12}), "f");
    ExpectShows(p.Shown, want, 25, 80);
}

// A blank run is erased in its colours where the terminal erases in colour
// (xterm), and written out where it does not (screen).
TEST(TerminalPainter, RunsOfBlanksAreErasedWhereTheTerminalErasesInColour) {
    for (const TerminalCase& t : {TerminalCase{"xterm-256color", true, 16}, TerminalCase{"screen", true, 8}}) {
        SCOPED_TRACE(t.Type);
        Painting p(t);
        const Pen text{0, 7}, blue{7, 4};
        std::vector<TermCell> want(25 * 80, TermCell{' ', text});
        for (int column = 0; column < 80; ++column) want[3 * 80 + column] = {'x', text};
        p.Paint(want);
        for (int column = 5; column < 80; ++column) want[3 * 80 + column] = {' ', blue};
        std::string out = p.Paint(want);
        ExpectShows(p.Shown, want, 25, 80);
        if (std::string(t.Type) == "xterm-256color")
            EXPECT_LT(out.size(), 20u) << out;
        else
            EXPECT_GT(out.size(), 75u) << out;
    }
}

}  // namespace

}  // namespace quill
