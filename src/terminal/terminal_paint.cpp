#include "terminal/terminal_paint.h"

#include <curses.h>
#include <term.h>

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace quill {

namespace {

// A colour the terminal may or may not show: set before a reset that does
// not say whether it gives the default colours back.
constexpr int UnknownColour = -2;

struct FixedString {
    const char* Name;
    std::string TerminalStrings::*Field;
};

constexpr FixedString FixedStrings[] = {
    {"clear", &TerminalStrings::Clear},
    {"el", &TerminalStrings::EraseLine},
    {"sgr0", &TerminalStrings::Reset},
    {"op", &TerminalStrings::DefaultColours},
    {"cr", &TerminalStrings::CarriageReturn},
    {"cub1", &TerminalStrings::Left1},
    {"cuf1", &TerminalStrings::Right1},
    {"cuu1", &TerminalStrings::Up1},
    {"cud1", &TerminalStrings::Down1},
    {"bold", &TerminalStrings::Bold},
    {"smul", &TerminalStrings::Underline},
    {"rev", &TerminalStrings::Reverse},
    {"blink", &TerminalStrings::Blink},
    {"smacs", &TerminalStrings::LineDrawingOn},
    {"rmacs", &TerminalStrings::LineDrawingOff},
    {"rmam", &TerminalStrings::AutoMarginsOff},
    {"smam", &TerminalStrings::AutoMarginsOn},
    {"sc", &TerminalStrings::SaveCursor},
    {"rc", &TerminalStrings::RestoreCursor},
};

struct TemplateString {
    const char* Name;
    std::string TerminalStrings::*Field;
};

constexpr TemplateString TemplateStrings[] = {
    {"cup", &TerminalStrings::Address},     {"hpa", &TerminalStrings::Column},
    {"vpa", &TerminalStrings::Row},         {"cuf", &TerminalStrings::Right},
    {"cub", &TerminalStrings::Left},        {"cuu", &TerminalStrings::Up},
    {"cud", &TerminalStrings::Down},        {"ech", &TerminalStrings::EraseChars},
    {"setaf", &TerminalStrings::Foreground}, {"setab", &TerminalStrings::Background},
};

struct FlagName {
    const char* Name;
    bool TerminalStrings::*Field;
};

constexpr FlagName Flags[] = {
    {"bce", &TerminalStrings::ErasesInColour},
    {"am", &TerminalStrings::AutoMargins},
    {"xenl", &TerminalStrings::WrapsLate},
    {"msgr", &TerminalStrings::MovesInAttributes},
};

// The attributes a pen switches on one by one; only a reset switches
// them off.
struct AttributeString {
    bool Pen::*Flag;
    std::string TerminalStrings::*On;
};

constexpr AttributeString Attributes[] = {
    {&Pen::Bold, &TerminalStrings::Bold},
    {&Pen::Underline, &TerminalStrings::Underline},
    {&Pen::Reverse, &TerminalStrings::Reverse},
    {&Pen::Blink, &TerminalStrings::Blink},
};

bool HasAttributes(const Pen& pen) {
    return pen.LineDrawing || std::any_of(std::begin(Attributes), std::end(Attributes),
                                          [&](const AttributeString& a) { return pen.*a.Flag; });
}

// tputs hands each byte to a plain function, with no room for a context:
// the string that Expand is filling.
std::string* CapturedOutput = nullptr;
int CaptureChar(int ch) {
    CapturedOutput->push_back(static_cast<char>(ch));
    return ch;
}

void Keep(std::string& best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

std::string Repeated(const std::string& step, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += step;
    return out;
}

}  // namespace

GlyphBytes PackGlyph(std::string_view bytes) {
    GlyphBytes glyph = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) glyph = (glyph << 8) | static_cast<unsigned char>(bytes[i]);
    return glyph;
}

bool LooksAlike(const TermCell& a, const TermCell& b) {
    if (a == b) return true;
    // A blank shows its background only, unless reverse or an underline
    // shows the foreground too.
    auto plain_blank = [](const TermCell& cell) {
        return cell.Glyph == ' ' && !cell.Look.Underline && !cell.Look.Reverse;
    };
    return plain_blank(a) && plain_blank(b) && a.Look.Bg == b.Look.Bg && a.Look.Blink == b.Look.Blink;
}

const char* Capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

std::string Expand(const char* capability) {
    std::string bytes;
    if (capability == nullptr) return bytes;
    CapturedOutput = &bytes;
    tputs(capability, 1, CaptureChar);
    CapturedOutput = nullptr;
    return bytes;
}

std::string Expand(const std::string& capability, int first, int second) {
    if (capability.empty()) return {};
    return Expand(tiparm(capability.c_str(), first, second));
}

TerminalDescription::TerminalDescription(const char* type) {
    int error = 0;
    TERMINAL* before = cur_term;
    if (setupterm(type, STDERR_FILENO, &error) == OK) Description = cur_term;
    if (Description == nullptr) set_curterm(before);
}

TerminalDescription::~TerminalDescription() {
    if (Description != nullptr) del_curterm(static_cast<TERMINAL*>(Description));
}

TerminalStrings ReadTerminalStrings() {
    TerminalStrings strings;
    for (const FixedString& s : FixedStrings) strings.*s.Field = Expand(Capability(s.Name));
    for (const TemplateString& s : TemplateStrings)
        if (const char* value = Capability(s.Name); value != nullptr) strings.*s.Field = value;
    for (const FlagName& flag : Flags) strings.*flag.Field = tigetflag(flag.Name) > 0;
    return strings;
}

void TerminalPainter::SetUp(const TerminalStrings& strings) {
    Strings = strings;
    Forget();
}

void TerminalPainter::Resize(int row_count, int column_count) {
    RowCount = row_count;
    ColumnCount = column_count;
    Forget();
}

void TerminalPainter::Forget() {
    Known = false;
    PenKnown = false;
    CursorKnown = false;
}

bool TerminalPainter::Erasable(const TermCell& cell) const {
    // An erase gives the cells the pen's colours; the attributes that show
    // on a blank (underline, reverse) it gives only on some terminals.
    const Pen& look = cell.Look;
    return cell.Glyph == ' ' && !look.Underline && !look.Reverse && !look.LineDrawing &&
           (Strings.ErasesInColour || (look.Fg == -1 && look.Bg == -1));
}

// Clears the screen in the pen most erasable blanks share.
void TerminalPainter::ClearAll(const std::vector<TermCell>& want, std::string& out) {
    std::vector<std::pair<Pen, int>> counts;
    for (const TermCell& cell : want) {
        if (!Erasable(cell)) continue;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == cell.Look; });
        if (found == counts.end())
            counts.emplace_back(cell.Look, 1);
        else
            ++found->second;
    }
    Pen pen;
    int most = 0;
    for (const auto& [look, count] : counts)
        if (count > most) {
            pen = look;
            most = count;
        }
    Known = true;
    if (Strings.Clear.empty()) {
        // No glyph is 0: every cell is drawn.
        Shown.assign(want.size(), TermCell{0, pen});
        return;
    }
    SetPen(pen, out);
    out += Strings.Clear;
    Shown.assign(want.size(), TermCell{' ', pen});
    CursorRow = CursorColumn = 0;
    CursorKnown = true;
}

// Erases the run of equal blanks from column on, when that is shorter than
// writing it; gives the column after the run, or -1 when nothing was done.
int TerminalPainter::EraseRun(const std::vector<TermCell>& want, int row, int column, std::string& out) {
    const TermCell& cell = want[At(row, column)];
    if (!Erasable(cell)) return -1;
    int end = column, last_changed = column;
    for (; end < ColumnCount && LooksAlike(want[At(row, end)], cell); ++end)
        if (!LooksAlike(Shown[At(row, end)], want[At(row, end)])) last_changed = end;
    int written = last_changed - column + 1;
    std::string erase;
    std::size_t cost = 0;
    if (end == ColumnCount && !Strings.EraseLine.empty()) {
        erase = Strings.EraseLine;
        cost = erase.size();
    } else if (!Strings.EraseChars.empty()) {
        // The cursor stays: getting past the run is part of the cost when
        // more of the row is to be drawn.
        erase = Expand(Strings.EraseChars, end - column);
        cost = erase.size();
        for (int c = end; c < ColumnCount; ++c)
            if (!LooksAlike(Shown[At(row, c)], want[At(row, c)])) {
                cost += Horizontal(row, column, c).size();
                break;
            }
    }
    if (erase.empty() || cost >= static_cast<std::size_t>(written)) return -1;
    MoveTo(row, column, out);
    TermCell erased = InCurrentPen(cell);
    SetPen(erased.Look, out);
    out += erase;
    std::fill(Shown.begin() + At(row, column), Shown.begin() + At(row, column) + (end - column), erased);
    return end;
}

void TerminalPainter::Paint(const std::vector<TermCell>& want, const std::vector<bool>& rows, std::string& out,
                            std::optional<std::pair<int, int>> end) {
    Ending = end;
    Saved = false;
    bool all = !Known;
    if (all) ClearAll(want, out);
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < ColumnCount && (all || rows[static_cast<std::size_t>(r)]);) {
            if (LooksAlike(Shown[At(r, c)], want[At(r, c)])) {
                ++c;
                continue;
            }
            if (int end = EraseRun(want, r, c, out); end >= 0) {
                c = end;
                continue;
            }
            MoveTo(r, c, out);
            Put(InCurrentPen(want[At(r, c)]), out);
            ++c;
        }
    Ending.reset();
    if (!end) return;
    if (!Saved) {
        MoveTo(end->first, end->second, out);
        return;
    }
    // The restore puts the colours of the save back too.
    out += Strings.RestoreCursor;
    CursorRow = end->first;
    CursorColumn = end->second;
    CursorKnown = true;
    Current = SavedPen;
    PenKnown = SavedPenKnown;
}

// A blank's foreground does not show: it may as well keep the pen's.
TermCell TerminalPainter::InCurrentPen(const TermCell& cell) const {
    if (!PenKnown) return cell;
    TermCell kept = cell;
    kept.Look.Fg = Current.Fg;
    kept.Look.Bold = Current.Bold;
    return LooksAlike(kept, cell) ? kept : cell;
}

// At the cursor, which moves on; past the last column no terminal agrees
// where it stands.
void TerminalPainter::Put(const TermCell& cell, std::string& out) {
    bool bottom_right = CursorRow == RowCount - 1 && CursorColumn == ColumnCount - 1;
    // Drawn there, it would scroll the screen up, unless the margins can
    // be turned off meanwhile.
    bool scrolls = bottom_right && Strings.AutoMargins && !Strings.WrapsLate;
    if (scrolls && Strings.AutoMarginsOff.empty()) return;
    SetPen(cell.Look, out);
    if (scrolls) out += Strings.AutoMarginsOff;
    AppendGlyph(cell.Glyph, out);
    if (scrolls) out += Strings.AutoMarginsOn;
    Shown[At(CursorRow, CursorColumn)] = cell;
    if (CursorColumn + 1 < ColumnCount)
        ++CursorColumn;
    else
        CursorKnown = false;
}

void TerminalPainter::AppendGlyph(GlyphBytes glyph, std::string& out) {
    for (; glyph != 0; glyph >>= 8) out += static_cast<char>(glyph & 0xFF);
}

void TerminalPainter::SetPen(const Pen& pen, std::string& out) {
    if (PenKnown && Current == pen) return;
    bool reset = !PenKnown || (Current.LineDrawing && !pen.LineDrawing && Strings.LineDrawingOff.empty()) ||
                 std::any_of(std::begin(Attributes), std::end(Attributes),
                             [&](const AttributeString& a) { return Current.*a.Flag && !(pen.*a.Flag); });
    if (reset) {
        out += Strings.Reset;
        // Colours the reset may have left as they were are unknown now.
        int fg = PenKnown && Current.Fg == -1 ? -1 : UnknownColour;
        int bg = PenKnown && Current.Bg == -1 ? -1 : UnknownColour;
        Current = Pen{fg, bg};
        PenKnown = true;
    }
    if (Current.LineDrawing && !pen.LineDrawing) out += Strings.LineDrawingOff;
    if ((pen.Fg == -1 && Current.Fg != -1) || (pen.Bg == -1 && Current.Bg != -1)) {
        out += Strings.DefaultColours;
        Current.Fg = Current.Bg = -1;
    }
    if (pen.Fg != Current.Fg) out += Expand(Strings.Foreground, pen.Fg);
    if (pen.Bg != Current.Bg) out += Expand(Strings.Background, pen.Bg);
    for (const AttributeString& a : Attributes)
        if (pen.*a.Flag && !(Current.*a.Flag)) out += Strings.*a.On;
    if (pen.LineDrawing && !Current.LineDrawing) out += Strings.LineDrawingOn;
    Current = pen;
}

// The shortest way along a row; rewriting the cells in between counts
// when they are in the pen already set.
std::string TerminalPainter::Horizontal(int row, int from, int to) const {
    if (from == to) return {};
    std::string best = Expand(Strings.Column, to);
    if (best.empty()) best = Expand(Strings.Address, row, to);
    int n = to > from ? to - from : from - to;
    if (to > from) {
        Keep(best, Expand(Strings.Right, n));
        if (!Strings.Right1.empty() && n * Strings.Right1.size() < best.size()) Keep(best, Repeated(Strings.Right1, n));
        if (Known && PenKnown) {
            std::string cells;
            bool same_pen = true;
            for (int c = from; c < to && same_pen && cells.size() < best.size(); ++c) {
                const TermCell& shown = Shown[At(row, c)];
                same_pen = LooksAlike(shown, TermCell{shown.Glyph, Current});
                AppendGlyph(shown.Glyph, cells);
            }
            if (same_pen) Keep(best, cells);
        }
    } else {
        Keep(best, Expand(Strings.Left, n));
        if (!Strings.Left1.empty() && n * Strings.Left1.size() < best.size()) Keep(best, Repeated(Strings.Left1, n));
        if (!Strings.CarriageReturn.empty() && static_cast<std::size_t>(to) < best.size())
            Keep(best, Strings.CarriageReturn + Horizontal(row, 0, to));
    }
    return best;
}

// Straight up or down; empty when the terminal has no way.
std::string TerminalPainter::Vertical(int from, int to) const {
    int n = to > from ? to - from : from - to;
    std::string best = Expand(Strings.Row, to);
    auto keep = [&](std::string candidate) {
        if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
    };
    if (to > from) {
        keep(Expand(Strings.Down, n));
        if (!Strings.Down1.empty()) keep(Repeated(Strings.Down1, n));
    } else {
        keep(Expand(Strings.Up, n));
        if (!Strings.Up1.empty()) keep(Repeated(Strings.Up1, n));
    }
    return best;
}

void TerminalPainter::MoveTo(int row, int column, std::string& out) {
    if (CursorKnown && row == CursorRow && column == CursorColumn) return;
    // Leaving where the drawing is to end: saved, it is the restore's way
    // back, where that is shorter than an address.
    if (Ending && !Saved && CursorKnown && CursorRow == Ending->first && CursorColumn == Ending->second &&
        !Strings.SaveCursor.empty() && !Strings.RestoreCursor.empty() &&
        Strings.SaveCursor.size() + Strings.RestoreCursor.size() < Expand(Strings.Address, Ending->first, Ending->second).size()) {
        out += Strings.SaveCursor;
        Saved = true;
        SavedPen = Current;
        SavedPenKnown = PenKnown;
    }
    // Some terminals cannot move in reverse or underline without leaving
    // a trail.
    if (!Strings.MovesInAttributes && PenKnown && HasAttributes(Current)) SetPen(Pen{Current.Fg, Current.Bg}, out);
    std::string best = Expand(Strings.Address, row, column);
    if (CursorKnown) {
        if (row == CursorRow) {
            Keep(best, Horizontal(row, CursorColumn, column));
        } else if (std::string down = Vertical(CursorRow, row); !down.empty()) {
            Keep(best, down + Horizontal(row, CursorColumn, column));
            if (!Strings.CarriageReturn.empty()) Keep(best, Strings.CarriageReturn + down + Horizontal(row, 0, column));
        }
    }
    out += best;
    CursorRow = row;
    CursorColumn = column;
    CursorKnown = true;
}

}  // namespace quill
