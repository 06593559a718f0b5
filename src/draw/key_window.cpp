#include "draw/key_window.h"

#include <algorithm>
#include <optional>

#include "common/keys.h"
#include "console/console.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr std::string_view Closing = "any key closes this window";
// Blanks inside the frame's sides, between a key and what it does, and
// between the two columns; the rows besides the keys': the frame's two,
// the blank one and the closing line.
constexpr int Margin = 1, NameGap = 2, ColumnGap = 3, OtherRows = 4;

struct Layout {
    int Columns = 1;
    int PerColumn = 0;  // the left column has the one over
    int NameWidth[2] = {}, DoesWidth[2] = {};
    int Inside = 0;  // columns between the frame's sides
    KeyWindowArea Area{};
    // The lines as rows: in one column, what a line does goes on in the
    // rows after it where it is too long for the screen.
    std::vector<KeyLine> Rows;
};

int Length(const std::string& text) { return static_cast<int>(text.size()); }

// The pieces of a text no longer than width, broken at blanks where it
// has them.
std::vector<std::string> Pieces(const std::string& text, int width) {
    std::vector<std::string> pieces;
    std::string rest = text;
    while (Length(rest) > width) {
        std::size_t cut = rest.rfind(' ', static_cast<std::size_t>(width));
        if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
        pieces.push_back(rest.substr(0, cut));
        rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ', cut)));
    }
    pieces.push_back(rest);
    return pieces;
}

// A window of inside columns between its sides and of height rows in the
// middle of the screen.
KeyWindowArea Centered(int inside, int height) {
    const ScreenSize screen = ConsoleSize();
    KeyWindowArea area;
    area.Left = (screen.Columns - (inside + 2)) / 2 + 1;
    area.Top = (screen.Rows - height) / 2 + 1;
    area.Right = area.Left + inside + 1;
    area.Bottom = area.Top + height - 1;
    return area;
}

Layout LayOut(std::string_view title, const std::vector<KeyLine>& lines) {
    const ScreenSize screen = ConsoleSize();
    Layout l;
    const int count = static_cast<int>(lines.size());
    l.Columns = count + OtherRows <= screen.Rows - 2 ? 1 : 2;
    l.PerColumn = (count + l.Columns - 1) / l.Columns;
    for (int i = 0; i < count; ++i) {
        const int column = i < l.PerColumn ? 0 : 1;
        l.NameWidth[column] = std::max(l.NameWidth[column], Length(lines[static_cast<std::size_t>(i)].Keys));
        l.DoesWidth[column] = std::max(l.DoesWidth[column], Length(lines[static_cast<std::size_t>(i)].Does));
    }
    l.Rows = lines;
    const int room = screen.Columns - 2;
    if (l.Columns == 1 && 2 * Margin + l.NameWidth[0] + NameGap + l.DoesWidth[0] > room) {
        l.DoesWidth[0] = std::max(1, room - 2 * Margin - l.NameWidth[0] - NameGap);
        l.Rows.clear();
        for (const KeyLine& line : lines) {
            std::string keys = line.Keys;
            for (const std::string& piece : Pieces(line.Does, l.DoesWidth[0])) {
                l.Rows.push_back({keys, piece});
                keys.clear();
            }
        }
        l.PerColumn = static_cast<int>(l.Rows.size());
    }
    int keys = Margin + l.NameWidth[0] + NameGap + l.DoesWidth[0] + Margin;
    if (l.Columns == 2) keys += ColumnGap + l.NameWidth[1] + NameGap + l.DoesWidth[1];
    // The title stands from the frame's third column, a frame cell after it.
    l.Inside = std::max({keys, static_cast<int>(Closing.size()) + 2 * Margin, static_cast<int>(title.size()) + 2});
    l.Inside = std::min(l.Inside, room);
    l.Area = Centered(l.Inside, std::min(l.PerColumn + OtherRows, screen.Rows));
    return l;
}

// One row of keys: the line of the left column and the one beside it.
std::string KeyRow(const Layout& l, int row) {
    const std::vector<KeyLine>& lines = l.Rows;
    std::string text(Margin, ' ');
    for (int column = 0; column < l.Columns; ++column) {
        const auto at = static_cast<std::size_t>(row + column * l.PerColumn);
        if (at >= lines.size()) break;
        if (column > 0) text += std::string(ColumnGap, ' ');
        text += PadRight(Text(lines[at].Keys), l.NameWidth[column]).str() + std::string(NameGap, ' ') +
                PadRight(Text(lines[at].Does), l.DoesWidth[column]).str();
    }
    return text;
}

void PutInside(const Layout& l, std::string_view text, int row, int from) {
    PutText(Overlay(Text(text), FillText(l.Inside, ' '), from), row, l.Area.Left + 1, StatusAttr);
}

// The frame with its title, and the foot under a blank row.
void DrawWindow(const Layout& l, std::string_view title, std::string_view foot) {
    const KeyWindowArea& a = l.Area;
    SetHiddenCursor();
    DrawFrame(a.Left, a.Top, a.Right, a.Bottom, StatusAttr);
    PutText(Text(title), a.Top, a.Left + 2, StatusAttr);
    PutInside(l, "", a.Bottom - 2, 1);
    PutInside(l, foot, a.Bottom - 1, (l.Inside - static_cast<int>(foot.size())) / 2 + 1);
}

// The key that closes a window: any but a mouse button let go, which ends
// the click (or the double click) that opened it.
KeyCode ClosingKey() {
    for (;;) {
        const KeyCode key = ReadKeyIdle(NoIdle);
        if (key != Keys::Mouse || TakenMouse().What != MouseEvent::Action::Release) return key;
    }
}

}  // namespace

std::vector<KeyLine> KeyLinesOf(const std::vector<KeyHelpLine>& lines) {
    std::vector<KeyLine> shown;
    for (const KeyHelpLine& line : lines) shown.push_back({line.Names, line.Does});
    return shown;
}

KeyWindowArea KeyWindowAreaOf(std::string_view title, const std::vector<KeyLine>& lines) {
    return LayOut(title, lines).Area;
}

void ShowKeyWindow(std::string_view title, const std::vector<KeyLine>& lines) {
    SavedScreen under;
    if (!SaveScreen(under)) {
        WriteChar(Control::Bell);
        return;
    }
    const Layout l = LayOut(title, lines);
    const KeyWindowArea& a = l.Area;
    DrawWindow(l, title, Closing);
    for (int row = 0; row < l.PerColumn && a.Top + 1 + row < a.Bottom - 2; ++row)
        PutInside(l, KeyRow(l, row), a.Top + 1 + row, 1);
    ClosingKey();
    RestoreScreen(under);
}

namespace {

constexpr std::string_view Scrolls = "Up/Down/PgUp/PgDn: scroll  any other key: close";

// The first line on show after a key; none when the key closes the window.
std::optional<int> Scrolled(KeyCode key, int first, int shown, int count) {
    const int last = std::max(0, count - shown);
    switch (key) {
    case Keys::Up: return std::max(0, first - 1);
    case Keys::Down: return std::min(last, first + 1);
    case Keys::PgUp: return std::max(0, first - shown);
    case Keys::PgDn: return std::min(last, first + shown);
    case Keys::Home: return 0;
    case Keys::End: return last;
    default: return std::nullopt;
    }
}

}  // namespace

void ShowTextWindow(std::string_view title, const std::vector<Text>& lines) {
    SavedScreen under;
    if (!SaveScreen(under)) {
        WriteChar(Control::Bell);
        return;
    }
    const ScreenSize screen = ConsoleSize();
    const int count = static_cast<int>(lines.size());
    int widest = static_cast<int>(std::max(title.size() + 2, Closing.size()));
    for (const Text& line : lines) widest = std::max(widest, static_cast<int>(line.size()) + 2 * Margin);
    const int inside = std::min(widest, screen.Columns - 2);
    const int shown = std::max(1, std::min(count, screen.Rows - OtherRows));
    const bool scrolls = shown < count;
    const std::string_view foot = scrolls && static_cast<int>(Scrolls.size()) <= inside ? Scrolls : Closing;
    Layout l;
    l.Inside = inside;
    l.Area = Centered(inside, shown + OtherRows);
    const KeyWindowArea& a = l.Area;
    DrawWindow(l, title, foot);
    for (int first = 0;;) {
        for (int row = 0; row < shown; ++row) {
            const int at = first + row;
            const Text line = at < count ? lines[static_cast<std::size_t>(at)].Sub(0, static_cast<std::size_t>(inside - 2 * Margin)) : Text();
            PutText(Overlay(line, FillText(l.Inside, ' '), Margin + 1), a.Top + 1 + row, a.Left + 1, StatusAttr);
        }
        const KeyCode key = ClosingKey();
        const std::optional<int> next = scrolls ? Scrolled(key, first, shown, count) : std::nullopt;
        if (!next) break;
        first = *next;
    }
    RestoreScreen(under);
}

}  // namespace quill
