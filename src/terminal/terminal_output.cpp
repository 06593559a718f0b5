#include "terminal/terminal_output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include <curses.h>

#include "console/cp437.h"
#include "terminal/terminal_signals.h"
#include "runtime/settings.h"

namespace quill {

namespace {

// The colour of what the view does not reach: the PC's blank.
constexpr Attr MarginAttr = NormalAttr;
// A window's corners are bytes.
constexpr int MostCells = 255;

constexpr const char* NoticeLines[] = {"Quillomatic needs a terminal of at least 80x25;", "this one is "};

std::string StringOf(const char* capability) { return Expand(Capability(capability)); }

}  // namespace

void TerminalOutput::SetUp() {
    Strings = ReadTerminalStrings();
    SetUpColours();
    SetUpGlyphs();
    if (const char* style = Capability("Ss"); style != nullptr) {
        SetStyle = style;
        ResetStyle = StringOf("Se");
    }
    Hide = StringOf("civis");
    Normal = StringOf("cnorm");
    VeryVisible = StringOf("cvvis");
    BellBytes = StringOf("bel");
    // What the console shows before the program draws: blanks in light grey.
    LatestSize = {};
    Latest.assign(static_cast<std::size_t>(LatestSize.Columns * LatestSize.Rows * 2), ' ');
    for (std::size_t at = 1; at < Latest.size(); at += 2) Latest[at] = NormalAttr;
}

ScreenSize TerminalOutput::DisplaySize() const {
    const int columns = Painter.Columns() > 0 ? Painter.Columns() : ScreenCols;
    const int rows = Painter.Rows() > 0 ? Painter.Rows() : ScreenRows;
    return {std::clamp(columns, ScreenCols, MostCells), std::clamp(rows, ScreenRows, MostCells)};
}

void TerminalOutput::SetUpColours() {
    Palette = TerminalColours::None;
    int colours = tigetnum("colors");
    if (Setting("NO_COLOR").empty() && !Strings.Foreground.empty() && !Strings.Background.empty()) {
        if (colours >= 16)
            Palette = TerminalColours::Sixteen;
        else if (colours >= 8)
            Palette = TerminalColours::Eight;
    }
    for (int attr = 0; attr < 256; ++attr) Looks[attr] = LookOfCell(static_cast<Attr>(attr), Palette);
}

// In a UTF-8 locale each byte draws as its CP437 glyph; elsewhere box
// pieces use the terminal's line drawing and the rest plain ASCII.
void TerminalOutput::SetUpGlyphs() {
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int byte = 0; byte < 256; ++byte) {
        auto b = static_cast<std::uint8_t>(byte);
        TermCell& glyph = Glyphs[b];
        glyph.Glyph = PackGlyph(std::string(1, Cp437Ascii(b)));
        if (utf8) {
            // A glyph the locale counts as other than one column would
            // shift the rest of the row.
            if (wcwidth(static_cast<wchar_t>(Cp437Glyph(b))) == 1)
                glyph.Glyph = PackGlyph(Cp437ToUtf8(std::string(1, static_cast<char>(b))));
        } else if (char line = LineDrawingOf(b); line != 0) {
            // Curses knows the terminal's letter for each piece, or a
            // plain stand-in where it has none.
            chtype drawn = NCURSES_ACS(line);
            glyph.Glyph = static_cast<GlyphBytes>(drawn & A_CHARTEXT);
            glyph.Look.LineDrawing = (drawn & A_ALTCHARSET) != 0;
        }
    }
    Painter.SetUp(Strings);
}

void TerminalOutput::Show(const ScreenView& view) {
    const ScreenSize size{view.Columns, view.Rows};
    Latest.assign(view.Cells, view.Cells + static_cast<std::size_t>(size.Columns * size.Rows * 2));
    // A view of another size than the one before is placed anew.
    if (size != LatestSize) {
        LatestSize = size;
        WantBuilt = false;
        PlaceView();
    }
    CursorX = view.CursorX;
    CursorY = view.CursorY;
    Shape = view.Shape;
    Mode = view.Mode;
    if (!NoticeShown) Paint();
}

// The view in the middle of the terminal: all of it, but for the moment
// after the terminal took another size, until the next view comes; cut at
// the terminal's edges where it is the larger.
void TerminalOutput::PlaceView() {
    Top = std::max(0, (Painter.Rows() - LatestSize.Rows) / 2);
    Left = std::max(0, (Painter.Columns() - LatestSize.Columns) / 2);
}

// Turns the rows of cells that changed into what the terminal should show.
void TerminalOutput::Paint() {
    const int columns = Painter.Columns();
    ChangedRows.assign(static_cast<std::size_t>(Painter.Rows()), false);
    if (!WantBuilt || BuiltSize != LatestSize) {
        WantBuilt = false;
        Want.assign(static_cast<std::size_t>(Painter.Rows() * columns), TermCell{' ', Looks[MarginAttr]});
    }
    const int row_bytes = LatestSize.Columns * 2;
    const int rows = std::min(LatestSize.Rows, Painter.Rows() - Top);
    const int shown_columns = std::min(LatestSize.Columns, columns - Left);
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* cells = &Latest[static_cast<std::size_t>(row * row_bytes)];
        if (WantBuilt && std::memcmp(cells, &Built[static_cast<std::size_t>(row * row_bytes)], row_bytes) == 0)
            continue;
        ChangedRows[static_cast<std::size_t>(Top + row)] = true;
        TermCell* shown = &Want[static_cast<std::size_t>((Top + row) * columns + Left)];
        for (int column = 0; column < shown_columns; ++column) {
            const CellLook& look = Looks[cells[column * 2 + 1]];
            const TermCell& glyph = Glyphs[cells[column * 2]];
            shown[column] = TermCell{look.Blank ? ' ' : glyph.Glyph, look};
            shown[column].Look.LineDrawing = !look.Blank && glyph.Look.LineDrawing;
        }
    }
    if (!WantBuilt)
        for (std::size_t row = 0; row < ChangedRows.size(); ++row) ChangedRows[row] = true;
    Built = Latest;
    BuiltSize = LatestSize;
    WantBuilt = true;
    CursorLook look = LookOfCursor(Shape, Mode);
    // A hidden cursor may stand anywhere; one off the terminal is not shown.
    const bool on_terminal = Top + CursorY <= Painter.Rows() && Left + CursorX <= columns;
    if (!on_terminal) look = CursorLook::Hidden;
    std::optional<std::pair<int, int>> cursor;
    if (look != CursorLook::Hidden) cursor = std::pair{Top + CursorY - 1, Left + CursorX - 1};
    std::string out;
    Painter.Paint(Want, ChangedRows, out, cursor);
    if (ShownLook != look) out += CursorLookBytes(look);
    ShownLook = look;
    Send(out);
}

std::string TerminalOutput::CursorLookBytes(CursorLook look) const {
    if (look == CursorLook::Hidden) return Hide;
    if (!SetStyle.empty()) return Normal + Expand(SetStyle, CursorStyle(look));
    // Some terminals' very visible cursor does not show a hidden one.
    return CursorVisibility(look) == CursorVisibility(CursorLook::Block) ? Normal + VeryVisible : Normal;
}

void TerminalOutput::ShowNotice() {
    Want.assign(static_cast<std::size_t>(Painter.Rows() * Painter.Columns()), TermCell{});
    WantBuilt = false;
    std::string lines[] = {NoticeLines[0], std::string(NoticeLines[1]) + std::to_string(Painter.Columns()) + "x" +
                                               std::to_string(Painter.Rows()) + "."};
    for (int row = 0; row < 2 && row < Painter.Rows(); ++row)
        for (int column = 0; column < static_cast<int>(lines[row].size()) && column < Painter.Columns(); ++column)
            Want[static_cast<std::size_t>(row * Painter.Columns() + column)].Glyph =
                static_cast<unsigned char>(lines[row][column]);
    std::string out;
    Painter.Paint(Want, std::vector<bool>(static_cast<std::size_t>(Painter.Rows()), true), out);
    out += Hide;
    ShownLook = CursorLook::Hidden;
    Send(out);
}

void TerminalOutput::Refit() {
    winsize size{};
    int rows = Painter.Rows() > 0 ? Painter.Rows() : ScreenRows;
    int columns = Painter.Columns() > 0 ? Painter.Columns() : ScreenCols;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    Painter.Resize(rows, columns);
    WantBuilt = false;
    ShownLook.reset();
    NoticeShown = rows < ScreenRows || columns < ScreenCols;
    PlaceView();
    if (NoticeShown)
        ShowNotice();
    else
        Paint();
}

void TerminalOutput::Forget() {
    Painter.Forget();
    ShownLook.reset();
}

void TerminalOutput::Bell() { Send(BellBytes); }

std::optional<std::pair<int, int>> TerminalOutput::ViewCellAt(int column, int row) const {
    const int x = column - Left, y = row - Top;
    if (NoticeShown || x < 1 || y < 1 || x > LatestSize.Columns || y > LatestSize.Rows) return std::nullopt;
    return std::pair{x, y};
}

std::string TerminalOutput::LeaveBytes(LeaveAt at) const {
    const std::string own = ResetStyle + Normal + Strings.Reset + Strings.DefaultColours;
    if (at == LeaveAt::ClearedTop && !Strings.Clear.empty()) return own + Strings.Clear;
    std::string bottom = Painter.Rows() > 0 ? Expand(Strings.Address, Painter.Rows() - 1, 0) : std::string();
    return bottom + own;
}

void TerminalOutput::Send(const std::string& bytes) {
    if (!WriteOut(bytes)) OutputStalled = true;
}

}  // namespace quill
