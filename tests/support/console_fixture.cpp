#include "support/console_fixture.h"

#include "runtime/environment.h"
#include "runtime/memory.h"
#include "screen/display.h"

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

void ConsoleTest::SetUp() {
    RunExitRoutines();
    SetCommandLine(std::vector<std::string>{});
    StartConsole(Keys);
    InitScreenServices();
}

void ConsoleTest::TearDown() {
    RunExitRoutines();
    StopConsole();
}

}  // namespace quill
