/*
 * Reads text-mode cells back as strings and attribute lists, and gives each console test a console
 * of its own. Columns and rows count from 1, and a column range includes both ends. RowChars and
 * RowAttrs read the screen being drawn, ShownChars what the backend was last shown, so a test can
 * tell the two apart. MissingFromKeyWindow works on rows of text already read.
 */
#include "support/console_fixture.h"

#include "runtime/environment.h"
#include "runtime/memory.h"
#include "draw/display.h"

namespace quill {

std::string RowChars(int row, int from, int to) {
    std::string chars;
    for (int column = from; column <= to; ++column) chars.push_back(static_cast<char>(CharAt(column, row)));
    return chars;
}

std::vector<Attr> RowAttrs(int row, int from, int to) {
    std::vector<Attr> attrs;
    for (int column = from; column <= to; ++column) attrs.push_back(AttrAt(column, row));
    return attrs;
}

std::uint8_t CharAt(int column, int row) { return DrawnScreen().At(column, row)[0]; }
Attr AttrAt(int column, int row) { return DrawnScreen().At(column, row)[1]; }

std::string ShownChars(const MemoryBackend& keys, int row, int from, int to) {
    std::string chars;
    // A cell is two bytes, the character first: with 80 columns, row 2 and column 3 start at ((2 -
    // 1) * 80 + 3 - 1) * 2 = 164.
    const int columns = keys.LastShown.Columns;
    for (int column = from; column <= to; ++column)
        chars.push_back(static_cast<char>(keys.ShownDisplay[static_cast<std::size_t>(((row - 1) * columns + column - 1) * 2)]));
    return chars;
}

std::string CellChars(const ScreenBuffer& cells, int row, int from, int to) {
    std::string chars;
    for (int column = from; column <= to; ++column) chars.push_back(static_cast<char>(cells[CellOffset(column, row)]));
    return chars;
}

Attr CellAttr(const ScreenBuffer& cells, int column, int row) { return cells[CellOffset(column, row) + 1]; }

std::vector<Attr> Attrs(std::size_t n, Attr attr) { return std::vector<Attr>(n, attr); }

std::vector<Attr> AttrRuns(std::initializer_list<std::pair<int, Attr>> runs) {
    std::vector<Attr> attrs;
    for (const auto& [count, attr] : runs) attrs.insert(attrs.end(), static_cast<std::size_t>(count), attr);
    return attrs;
}

std::string MissingFromKeyWindow(const std::vector<std::string>& rows, const std::string& title,
                                 const std::vector<KeyHelpLine>& lines) {
    std::size_t row = 0;
    while (row < rows.size() && rows[row].find(title) == std::string::npos) ++row;
    if (row == rows.size()) return "the title " + title;
    for (const KeyHelpLine& line : lines) {
        // What a line does may go on in the rows under it, at the same column.
        auto holds = [&](std::size_t at) {
            const std::string& text = rows[at];
            const std::size_t keys = text.find(line.Names);
            if (keys == std::string::npos) return false;
            const std::size_t after = keys + std::string(line.Names).size();
            const std::size_t does = text.find_first_not_of(' ', after);
            // At least two blanks must part the keys from their text.
            if (does == std::string::npos || does < after + 2) return false;
            std::string shown;
            // A row below continues the text only if it is blank where the keys stood.
            for (std::size_t r = at; r < rows.size() && (r == at || rows[r].compare(keys, after - keys, std::string(after - keys, ' ')) == 0); ++r) {
                // Byte B3h is the code page's vertical line, here the window's edge: the text ends
                // before it, less trailing blanks.
                const std::size_t end = rows[r].find_last_not_of(" \xB3", rows[r].find('\xB3', does));
                if (end == std::string::npos || end < does) break;
                shown += (shown.empty() ? "" : " ") + rows[r].substr(does, end - does + 1);
                if (shown.size() >= std::string(line.Does).size()) break;
            }
            return shown.compare(0, std::string(line.Does).size(), line.Does) == 0;
        };
        // Steps on before it looks, so each line must stand below the one found before it.
        do ++row;
        while (row < rows.size() && !holds(row));
        if (row == rows.size()) return std::string("the line ") + line.Names + ": " + line.Does;
    }
    return {};
}

void ConsoleTest::SetUp() {
    RunExitRoutines();
    SetCommandLine(std::vector<std::string>{});
    StartConsole(Keys);
    InitScreenServices();
}

void ConsoleTest::TearDown() {
    // The exit routines run while the console is still up.
    RunExitRoutines();
    StopConsole();
}

}  // namespace quill
