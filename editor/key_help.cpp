#include "editor/key_help.h"

#include <algorithm>
#include <iterator>

#include "console/console.h"
#include "editor/window_view.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/key_reading.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

// The left column moves and leaves, the right one edits.
constexpr EditorKey Table[] = {
    {{"F1"}, {Keys::F1}, "this help"},
    {{"Esc"}, {Keys::Esc}, "quit (asks to drop)"},
    {{"F9"}, {Keys::F9}, "import a text file"},
    {{"F10"}, {Keys::F10}, "send the message"},
    {{"Up", "Down"}, {Keys::Up, Keys::Down}, "a line up, down"},
    {{"Left", "Right"}, {Keys::Left, Keys::Right}, "by a character"},
    {{"Ctrl-Left", "Ctrl-Right"}, {Keys::CtrlLeft, Keys::CtrlRight}, "by a word"},
    {{"Home", "End"}, {Keys::Home, Keys::End}, "line start, end"},
    {{"PgUp", "PgDn"}, {Keys::PgUp, Keys::PgDn}, "a page up, down"},
    {{"Ctrl-Home"}, {Keys::CtrlHome}, "the first line"},
    {{"Enter"}, {Keys::Enter}, "split or next line"},
    {{"Tab"}, {Keys::Tab}, "redraw the window"},
    {{"Ins"}, {Keys::Ins}, "insert or overwrite"},
    {{"Backspace"}, {Keys::Backspace}, "delete to the left"},
    {{"Ctrl-Backspace"}, {Keys::CtrlBackspace}, "word to next line"},
    {{"Del"}, {Keys::Del}, "delete at cursor"},
    {{"Ctrl-T", "Ctrl-W"}, {Keys::CtrlT, Keys::CtrlW}, "delete a word"},
    {{"Ctrl-E"}, {Keys::CtrlE}, "clear to line end"},
    {{"Ctrl-Y"}, {Keys::CtrlY}, "cut the line"},
    {{"Ctrl-U"}, {Keys::CtrlU}, "paste the cut line"},
    {{"Alt-B", "Alt-J"}, {Keys::AltB, Keys::AltJ}, "reformat paragraph"},
    {{"Alt-G"}, {Keys::AltG}, "reformat the text"},
    {{"Alt-C"}, {Keys::AltC}, "clear the text"},
    {{"Alt-R"}, {Keys::AltR}, "redraw the text"},
};

// The second of two names without what both begin with up to a hyphen:
// Right after Ctrl-Left.
constexpr std::string_view SecondShort(const EditorKey& key) {
    const std::string_view first = key.Names[0], second = key.Names[1];
    const std::size_t hyphen = first.find('-');
    // Ctrl-Left and Ctrl-Right have the hyphen at 4 and share the first 5 characters, so Right is
    // left. Up and Down have no hyphen, so Down stays whole; so would a second name with another
    // prefix.
    if (hyphen != std::string_view::npos && second.substr(0, hyphen + 1) == first.substr(0, hyphen + 1))
        return second.substr(hyphen + 1);
    return second;
}

constexpr std::size_t ShortLength(const EditorKey& key) {
    return key.Names[1].empty() ? key.Names[0].size() : key.Names[0].size() + 1 + SecondShort(key).size();
}

constexpr std::string_view Title = " Editor Keys ";
constexpr std::string_view Closing = "any key closes this window";
// Blanks inside the frame's sides, between a key and what it does, and
// between the two columns.
constexpr int Margin = 1, NameGap = 2, ColumnGap = 3;

struct HelpLayout {
    int PerColumn = 0;  // the left column has the one over
    int NameWidth[2] = {}, DoesWidth[2] = {};
    int Inside = 0;  // columns between the frame's sides
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The window as wide as its widest row and as high as its column of keys,
// the blank row and the closing line, in the middle of the screen.
constexpr HelpLayout LayOut() {
    HelpLayout l;
    const int count = static_cast<int>(std::size(Table));
    l.PerColumn = (count + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const int column = i < l.PerColumn ? 0 : 1;
        l.NameWidth[column] = std::max(l.NameWidth[column], static_cast<int>(ShortLength(Table[i])));
        l.DoesWidth[column] = std::max(l.DoesWidth[column], static_cast<int>(Table[i].Does.size()));
    }
    const int keys = Margin + l.NameWidth[0] + NameGap + l.DoesWidth[0] + ColumnGap + l.NameWidth[1] + NameGap +
                     l.DoesWidth[1] + Margin;
    // The title stands from the frame's third column, a frame cell after it.
    l.Inside = std::max({keys, static_cast<int>(Closing.size()) + 2 * Margin, static_cast<int>(Title.size()) + 2});
    const int width = l.Inside + 2, height = l.PerColumn + 2 + 2;
    l.Left = (ScreenCols - width) / 2 + 1;
    l.Top = (ScreenRows - height) / 2 + 1;
    l.Right = l.Left + width - 1;
    l.Bottom = l.Top + height - 1;
    return l;
}

constexpr HelpLayout Layout = LayOut();
static_assert(Layout.Left >= 1 && Layout.Top >= 1 && Layout.Right <= ScreenCols && Layout.Bottom <= ScreenRows,
              "the help window fits the screen");

// One row of keys: the entry of the left column and the one beside it.
std::string KeyRow(int row) {
    std::string line(Margin, ' ');
    for (int column = 0; column < 2; ++column) {
        const auto at = static_cast<std::size_t>(row + column * Layout.PerColumn);
        if (at >= std::size(Table)) break;
        if (column > 0) line += std::string(ColumnGap, ' ');
        line += PadRight(Text(ShortKeyNames(Table[at])), Layout.NameWidth[column]).str() + std::string(NameGap, ' ') +
                PadRight(Text(Table[at].Does), Layout.DoesWidth[column]).str();
    }
    return line;
}

void PutInside(std::string_view text, int row, int from) {
    PutText(Overlay(Text(text), FillText(Layout.Inside, ' '), from), row, Layout.Left + 1, StatusAttr);
}

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const EditorKey> EditorKeys() { return Table; }

std::string KeyNames(const EditorKey& key) {
    std::string names(key.Names[0]);
    if (!key.Names[1].empty()) names += ", " + std::string(key.Names[1]);
    return names;
}

std::string ShortKeyNames(const EditorKey& key) {
    std::string names(key.Names[0]);
    // A row with one key leaves its second name empty and gets no slash.
    if (!key.Names[1].empty()) names += "/" + std::string(SecondShort(key));
    return names;
}

void ShowKeyHelp(EditWindow&) {
    SavedScreen under;
    if (!SaveScreen(under)) {
        Bell();
        return;
    }
    SetHiddenCursor();
    DrawFrame(Layout.Left, Layout.Top, Layout.Right, Layout.Bottom, StatusAttr);
    PutText(Text(Title), Layout.Top, Layout.Left + 2, StatusAttr);
    for (int row = 0; row < Layout.PerColumn; ++row) PutInside(KeyRow(row), Layout.Top + 1 + row, 1);
    PutInside("", Layout.Bottom - 2, 1);
    PutInside(Closing, Layout.Bottom - 1, (Layout.Inside - static_cast<int>(Closing.size())) / 2 + 1);
    // Only closes the window: the key is not the editor's.
    WaitAnyKey();
    RestoreScreen(under);
}

KeyHelpArea KeyHelpWindowArea() { return {Layout.Left, Layout.Top, Layout.Right, Layout.Bottom}; }

}  // namespace quill
