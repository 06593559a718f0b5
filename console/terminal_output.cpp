/*
 * Turns the console's cell buffer into curses output and fits it to the terminal's size. SetUp
 * must run once curses has a screen and before anything is shown, because it picks the palette,
 * glyph tables and cursor style strings that drawing reads. Show stores the newest view and paints
 * it unless the size notice is up. Refit chooses between notice and picture after a size change,
 * and repaints from the stored view. Drawing compares that view with the cells last handed to
 * curses, so whatever wipes the window must also invalidate that record.
 */
#include "console/terminal_output.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <string>

#include <term.h>

#include "console/cp437.h"
#include "console/terminal_signals.h"
#include "runtime/environment.h"

namespace quill {

namespace {

// tputs takes a bare function with no context argument, so the target string travels through this
// pointer. It is set only while Expand runs, and Expand must not be nested.
std::string* CapturedOutput = nullptr;
int CaptureChar(int ch) {
    CapturedOutput->push_back(static_cast<char>(ch));
    return ch;
}

}  // namespace

// tigetstr reports an absent capability as null and a name that is no string capability as -1;
// both become null here.
const char* Capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

// Null gives an empty string, so RestoreBytes can join capabilities without testing each one.
std::string Expand(const char* capability) {
    std::string bytes;
    if (capability == nullptr) return bytes;
    CapturedOutput = &bytes;
    tputs(capability, 1, CaptureChar);
    CapturedOutput = nullptr;
    return bytes;
}

void TerminalOutput::SetUp() {
    SetUpColours();
    SetUpGlyphs();
    SetStyle = Capability("Ss");
    ResetStyle = SetStyle != nullptr ? Capability("Se") : nullptr;
    // What the console shows before the program draws: blanks in light grey.
    for (std::size_t at = 0; at < Latest.size(); at += 2) {
        Latest[at] = ' ';
        Latest[at + 1] = 0x07;
    }
}

void TerminalOutput::SetUpColours() {
    Palette = TerminalColours::None;
    if (!GetEnvironment("NO_COLOR").empty() || !has_colors() || start_color() != OK) return;
    // Strictly more, because curses keeps pair 0 for the default colours: the usable pairs end at
    // COLOR_PAIRS - 1.
    if (COLORS >= 16 && COLOR_PAIRS > PairsNeeded(TerminalColours::Sixteen))
        Palette = TerminalColours::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS > PairsNeeded(TerminalColours::Eight))
        Palette = TerminalColours::Eight;
    else
        return;
    int foregrounds = Palette == TerminalColours::Sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < foregrounds; ++fg)
            if (int pair = PairNumber(fg, bg, Palette); pair > 0)
                init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
}

// In a UTF-8 locale each byte draws as its CP437 glyph; elsewhere box
// pieces use the terminal's line drawing and the rest plain ASCII.
void TerminalOutput::SetUpGlyphs() {
    Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int byte = 0; byte < 256; ++byte) {
        auto b = static_cast<std::uint8_t>(byte);
        wchar_t glyph = static_cast<wchar_t>(Cp437Glyph(b));
        // A glyph the locale counts as other than one column would shift
        // the rest of the row.
        WideGlyphs[b] = wcwidth(glyph) == 1 ? glyph : static_cast<wchar_t>(Cp437Ascii(b));
        char line = LineDrawingOf(b);
        // The cast to unsigned char keeps a high byte from sign-extending into the attribute bits
        // of a chtype.
        NarrowGlyphs[b] = line != 0 ? NCURSES_ACS(line) : static_cast<unsigned char>(Cp437Ascii(b));
    }
}

void TerminalOutput::Show(const ScreenView& view) {
    // Stored even while the notice is up, so Refit can paint the current picture once there is
    // room.
    Latest = *view.Cells;
    CursorX = view.CursorX;
    CursorY = view.CursorY;
    Shape = view.Shape;
    Mode = view.Mode;
    if (!NoticeShown) Paint();
}

// Only the changed cells go into curses, which sends only what changed.
void TerminalOutput::Paint() {
    for (int row = 0; row < ScreenRows; ++row)
        for (int column = 0; column < ScreenCols; ++column) {
            // Two bytes a cell, character then attribute: at 80 columns, row 1, column 2 starts at
            // (80 + 2) * 2 = 164.
            int at = (row * ScreenCols + column) * 2;
            if (DrawnValid && Latest[at] == Drawn[at] && Latest[at + 1] == Drawn[at + 1]) continue;
            DrawCell(row, column, Latest[at], Latest[at + 1]);
        }
    Drawn = Latest;
    DrawnValid = true;
    ShowCursorLook();
}

void TerminalOutput::DrawCell(int row, int column, std::uint8_t ch, Attr attr) {
    CellLook look = LookOfCell(attr, Palette);
    attr_t attrs = A_NORMAL;
    if (look.Bold) attrs |= A_BOLD;
    if (look.Underline) attrs |= A_UNDERLINE;
    if (look.Reverse) attrs |= A_REVERSE;
    if (look.Blink) attrs |= A_BLINK;
    short pair = look.Fg < 0 ? 0 : static_cast<short>(PairNumber(look.Fg, look.Bg, Palette));
    if (Utf8) {
        wchar_t glyph[2] = {look.Blank ? L' ' : WideGlyphs[ch], L'\0'};
        cchar_t cell;
        setcchar(&cell, glyph, attrs, pair, nullptr);
        // The bottom right cell is drawn even though curses reports that
        // the cursor cannot move on from it.
        mvwadd_wch(stdscr, row, column, &cell);
    } else {
        chtype glyph = look.Blank ? ' ' : NarrowGlyphs[ch];
        mvwaddch(stdscr, row, column, glyph | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void TerminalOutput::ShowCursorLook() {
    CursorLook look = LookOfCursor(Shape, Mode);
    // ShownLook is empty after a reset and then differs from every look, which forces the cursor
    // settings out again.
    bool changed = ShownLook != look;
    if (changed) {
        // Some terminals' very visible cursor does not show a hidden one.
        curs_set(look == CursorLook::Hidden ? 0 : 1);
        if (SetStyle == nullptr && look == CursorLook::Block) curs_set(CursorVisibility(look));
    }
    // The view counts from 1, curses from 0. This follows the cell drawing, which moves the cursor
    // too.
    wmove(stdscr, CursorY - 1, CursorX - 1);
    wnoutrefresh(stdscr);
    doupdate();
    if (changed && SetStyle != nullptr && look != CursorLook::Hidden)
        WriteRaw(Expand(tiparm(SetStyle, CursorStyle(look))));
    ShownLook = look;
}

void TerminalOutput::ShowNotice() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    std::string size = "this one is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    mvwaddstr(stdscr, 0, 0, "Quillomatic needs a terminal of at least 80x25;");
    mvwaddstr(stdscr, 1, 0, size.c_str());
    curs_set(0);
    // The cursor was hidden without ShowCursorLook, so the remembered look no longer holds.
    ShownLook.reset();
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalOutput::Refit() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resize_term(size.ws_row, size.ws_col);
    NoticeShown = LINES < ScreenRows || COLS < ScreenCols;
    // Makes the next doupdate redraw the whole screen, since after a suspend the terminal may hold
    // other output.
    clearok(curscr, TRUE);
    if (NoticeShown) {
        ShowNotice();
        return;
    }
    werase(stdscr);
    DrawnValid = false;
    ShownLook.reset();
    Paint();
}

void TerminalOutput::Bell() { beep(); }

void TerminalOutput::ShowShellCursor() { curs_set(1); }

void TerminalOutput::ResetCursorStyle() { WriteRaw(Expand(ResetStyle)); }

// Needs SetUp first, for ResetStyle. Leaving the alternate screen comes last, after cursor,
// attributes, colours and keypad are reset.
std::string TerminalOutput::RestoreBytes() const {
    return Expand(ResetStyle) + Expand(Capability("cnorm")) + Expand(Capability("sgr0")) + Expand(Capability("op")) +
           Expand(Capability("rmkx")) + Expand(Capability("rmcup"));
}

}  // namespace quill
