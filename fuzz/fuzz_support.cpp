/*
 * Sets up the state a fuzz target runs on and turns what it finds into readable reports. A target
 * starts a console, lets the program draw, and compares screens cell by cell. A cell is two bytes,
 * character then attribute, found through CellOffset. A failed check prints its detail and aborts
 * the process.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "bbs/config.h"
#include "runtime/environment.h"
#include "runtime/halt.h"
#include "draw/display.h"

namespace quill {

void FuzzFailed(const char* condition, const std::string& detail, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n  %s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    // Abort raises a signal and unwinds nothing, so no catch block in a target can swallow a
    // failed check.
    std::abort();
}

FuzzConsole::FuzzConsole() {
    RunExitRoutines();
    // The command line is process-wide, so a file name set for one input would otherwise reach the
    // next.
    SetCommandLine(std::vector<std::string>{});
    StartConsole(Keys);
    InitScreenServices();
}

FuzzConsole::~FuzzConsole() {
    RunExitRoutines();
    // Keys is destroyed only after this body, so the backend still exists while the console stops.
    StopConsole();
}

FuzzBbs::FuzzBbs() {
    std::filesystem::create_directory(Path / "msg");
    Write("CONFIG.RA", EncodeConfigRecord(File("msg")));
    ::setenv("RA", Path.c_str(), 1);
}

std::string CellName(int column, int row) {
    return "column " + std::to_string(column) + " row " + std::to_string(row);
}

std::optional<std::string> ChangedOutside(const ScreenBuffer& before, const ScreenBuffer& now,
                                          std::initializer_list<CellArea> areas) {
    // Row by row, the runs of columns between the areas: compared whole
    // first, as this runs after every key.
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenCols;) {
            // With an area over columns 25 to 69, column 1 gives the run 1 to 24, then column
            // jumps to 70 for the rest.
            int run_end = ScreenCols;  // the run from column on, up to an area
            bool inside = false;
            for (const CellArea& area : areas) {
                if (row < area.Top || row > area.Bottom || area.Right < column) continue;
                if (area.Left <= column) {
                    inside = true;
                    // Overlapping or repeated areas do no harm: the scan starts again from the new
                    // column against all of them.
                    column = area.Right + 1;
                    break;
                }
                run_end = std::min(run_end, area.Left - 1);
            }
            if (inside) continue;
            const int at = CellOffset(column, row), bytes = (run_end - column + 1) * 2;
            if (std::memcmp(before.data() + at, now.data() + at, static_cast<std::size_t>(bytes)) != 0)
                for (int c = column; c <= run_end; ++c) {
                    const int cell = CellOffset(c, row);
                    if (before[cell] != now[cell] || before[cell + 1] != now[cell + 1])
                        return CellName(c, row) + ": " + Escaped(std::string(1, static_cast<char>(now[cell]))) +
                               " attribute " + std::to_string(now[cell + 1]);
                }
            column = run_end + 1;
        }
    }
    return std::nullopt;
}

std::string CellText(const ScreenBuffer& cells, int column, int row, int count) {
    std::string chars;
    for (int i = 0; i < count; ++i) chars.push_back(static_cast<char>(cells[CellOffset(column + i, row)]));
    return chars;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        // The backslash is escaped too, as \x5C, so a literal \x41 in the data cannot pass for an
        // escaped byte.
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out.push_back(static_cast<char>(ch));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}

}  // namespace quill
