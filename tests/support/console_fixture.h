// A console on the in-memory backend for screen tests, and ways to read
// the cells back a row at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/key_actions.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "runtime/halt.h"

namespace quill {

// The characters of one row of the screen drawn on, columns from..to, as
// bytes; the attributes, a cell's character and attribute the same.
std::string RowChars(int row, int from = 1, int to = ScreenCols);
// The attributes of one row, columns from..to.
std::vector<Attr> RowAttrs(int row, int from = 1, int to = ScreenCols);
std::uint8_t CharAt(int column, int row);
// The characters of a row of the display as the backend was last shown it.
std::string ShownChars(const MemoryBackend& keys, int row, int from, int to);
// The same for a copy of the cells, such as MemoryBackend::ShownCells.
std::string CellChars(const ScreenBuffer& cells, int row, int from, int to);
Attr CellAttr(const ScreenBuffer& cells, int column, int row);
Attr AttrAt(int column, int row);
// n copies of attr, to compare with RowAttrs.
std::vector<Attr> Attrs(std::size_t n, Attr attr);
// Joins runs of (count, attr) into one list.
std::vector<Attr> AttrRuns(std::initializer_list<std::pair<int, Attr>> runs);

// Rows of the screen that show a key window with this title and these
// lines: the title, then each line's keys and after blanks what it does, a
// row each, in order. Empty when it holds; else what is missing.
std::string MissingFromKeyWindow(const std::vector<std::string>& rows, const std::string& title,
                                 const std::vector<KeyHelpLine>& lines);

// Runs the body and gives the exit code it halted with; -1 when it
// returned without halting.
template <typename Body>
int HaltCode(Body body) {
    try {
        body();
    } catch (const RunHalted& halted) {
        return halted.Code;
    }
    return -1;
}

class ConsoleTest : public ::testing::Test {
protected:
    explicit ConsoleTest(std::uint16_t mode = ModeColour80) : Keys(mode) {}
    void SetUp() override;
    void TearDown() override;

    // Scripted keys, the virtual clock and what the backend was asked.
    MemoryBackend Keys;
};

// The same console on a monochrome display.
class MonoConsoleTest : public ConsoleTest {
protected:
    MonoConsoleTest() : ConsoleTest(ModeMono) {}
};

}  // namespace quill
