// What the fuzz targets share: a check that stops the run with a report
// (libFuzzer keeps the input, a replay test fails), the in-memory console
// an input runs on, a BBS directory of its own, and looks at the cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/memory_backend.h"
#include "support/temp_dir.h"

// The detail is only built when the check fails.
#define FUZZ_CHECK(condition, detail)                                              \
    do {                                                                           \
        if (!(condition)) ::quill::FuzzFailed(#condition, (detail), __FILE__, __LINE__); \
    } while (false)

namespace quill {

[[noreturn]] void FuzzFailed(const char* condition, const std::string& detail, const char* file, int line);

// The console on the in-memory backend with the screen services started,
// as the program has it after start-up; stopped again on leaving. One
// input, one console: nothing carries over from the input before.
struct FuzzConsole {
    FuzzConsole();
    ~FuzzConsole();
    FuzzConsole(const FuzzConsole&) = delete;
    FuzzConsole& operator=(const FuzzConsole&) = delete;

    MemoryBackend Keys;
};

// A BBS home directory for the whole fuzzing process: RA names it, and its
// CONFIG.RA names the message folder "msg" inside it. Removed on leaving.
struct FuzzBbs : TempDir {
    FuzzBbs();
};

// A rectangle of cells, absolute, from 1, corners included.
struct CellArea {
    int Left, Top, Right, Bottom;
    bool Holds(int column, int row) const { return column >= Left && column <= Right && row >= Top && row <= Bottom; }
};

// "column c row r" for a report.
std::string CellName(int column, int row);

// The first cell, outside every one of the areas, whose character or
// attribute differs between the two screens.
std::optional<std::string> ChangedOutside(const ScreenBuffer& before, const ScreenBuffer& now,
                                          std::initializer_list<CellArea> areas);

// The characters of count cells from (column, row) on, as bytes.
std::string CellText(const ScreenBuffer& cells, int column, int row, int count);

// Bytes escaped for a report: printable ASCII as is, the rest as \xNN.
std::string Escaped(std::string_view bytes);

}  // namespace quill
