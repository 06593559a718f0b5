/*
 * Holds one fixed table of the editor's keys and turns it into the help window's rows, the
 * window's screen area and printable key names. The table is the single source: a key added or
 * reworded there changes the window and what EditorKeys hands out together. ShowKeyHelp and
 * KeyHelpWindowArea build their rows afresh from it on each call, so no state is kept between
 * them.
 */
#include "editor/key_help.h"

#include <string>
#include <vector>

#include "draw/key_window.h"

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
    // For Ctrl-Left and Ctrl-Right the hyphen is at 4, the first five characters match, and Right
    // is left. Up and Down have no hyphen, so Down stays whole, as would a second name with
    // another prefix.
    if (hyphen != std::string_view::npos && second.substr(0, hyphen + 1) == first.substr(0, hyphen + 1))
        return second.substr(hyphen + 1);
    return second;
}

constexpr std::string_view Title = " Editor Keys ";

// The table as the window shows it: pairs in their short form.
std::vector<KeyLine> WindowLines() {
    std::vector<KeyLine> lines;
    for (const EditorKey& key : Table) lines.push_back({ShortKeyNames(key), std::string(key.Does)});
    return lines;
}

}  // namespace

// The span points into the constant table, which lasts the whole run, so callers may keep it.
std::span<const EditorKey> EditorKeys() { return Table; }

std::string KeyNames(const EditorKey& key) {
    std::string names(key.Names[0]);
    // An empty second name marks a single key; without this test F1 would come out with a trailing
    // comma.
    if (!key.Names[1].empty()) names += ", " + std::string(key.Names[1]);
    return names;
}

std::string ShortKeyNames(const EditorKey& key) {
    std::string names(key.Names[0]);
    if (!key.Names[1].empty()) names += "/" + std::string(SecondShort(key));
    return names;
}

void ShowKeyHelp(EditWindow&) { ShowKeyWindow(Title, WindowLines()); }

KeyHelpArea KeyHelpWindowArea() {
    // Needs the same title and rows as ShowKeyHelp passes, or the area would no longer match the
    // window shown.
    const KeyWindowArea area = KeyWindowAreaOf(Title, WindowLines());
    return {area.Left, area.Top, area.Right, area.Bottom};
}

}  // namespace quill
