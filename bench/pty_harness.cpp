/*
 * Follows a program through its terminal and turns what it does into figures. Follow photographs
 * the screen, sends the keys and photographs again each time output is seen to have grown, until
 * the program falls quiet; the cost in cells is then summed from one picture to the next, and the
 * echo time is that of the first picture that looks like the last. Cells are compared as the eye
 * sees them, so repainting without a visible difference costs nothing there, though its bytes
 * still count. The counters are read from /proc separately and need no session.
 */
#include "bench/pty_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>

namespace quill {

namespace {

// What a cell shows: the foreground of a blank, its boldness and blinking
// show only through an underline or reverse video. An erase leaves the
// colour it was written in on the blanks, where no one sees it.
ShownCell Shown(ShownCell cell) {
    // Underline and reverse video paint with the foreground, so a blank with either keeps its
    // attributes. The background shows in any case and is left for SameCell to compare: a red
    // blank equals a plain one, a blank on blue does not.
    if (cell.Char == U' ' && !cell.Underline && !cell.Reverse) {
        cell.Fg = -1;
        cell.Bold = cell.Blink = false;
    }
    return cell;
}

bool SameCell(const ShownCell& a, const ShownCell& b) {
    ShownCell x = Shown(a), y = Shown(b);
    return x.Char == y.Char && x.Fg == y.Fg && x.Bg == y.Bg && x.Bold == y.Bold && x.Underline == y.Underline &&
           x.Reverse == y.Reverse && x.Blink == y.Blink;
}

long Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Built and measured because the digits count: ESC[1;8H is 6 bytes, ESC[25;80H is 8.
long CursorAddressLength(int row, int column) {
    return static_cast<long>(std::string("\033[" + std::to_string(row) + ";" + std::to_string(column) + "H").size());
}

// The value after "name:" in a /proc status file, 0 when it has none.
long StatusField(const std::filesystem::path& status, std::string_view name) {
    std::ifstream in(status);
    std::string line;
    // The colon must follow at once, so that a longer field name with the same beginning does not
    // match. stol skips the blanks before the number and stops at a unit such as kB. A file that
    // cannot be opened gives no lines and so 0.
    while (std::getline(in, line))
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stol(line.substr(name.size() + 1));
    return 0;
}

// utime + stime of /proc/.../stat, in clock ticks. The fields are counted
// after the command name, which may hold blanks and parentheses itself.
long CpuTicks(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last parenthesis, as a name like "a) b" holds one of its own. An empty or unreadable
    // file has none and counts as 0.
    std::size_t end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return 0;
    std::istringstream fields(text.substr(end_of_name + 1));
    std::string field;
    // Fields are read as text because the first, the state, is a letter; only the two times are
    // converted.
    long ticks = 0;
    // State is field 3; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stol(field);
    return ticks;
}

}  // namespace

// Cells are addressed from 1, so column c of row r lands at (r - 1) * Columns + c - 1, the order
// ChangeBetween relies on.
ScreenShot TakeShot(const TerminalSession& s) {
    ScreenShot shot;
    shot.Cells.reserve(static_cast<std::size_t>(s.Rows() * s.Columns()));
    for (int row = 1; row <= s.Rows(); ++row)
        for (int column = 1; column <= s.Columns(); ++column) shot.Cells.push_back(s.Cell(column, row));
    shot.Columns = s.Columns();
    shot.CursorColumn = s.CursorColumn();
    shot.CursorRow = s.CursorRow();
    shot.CursorVisible = s.CursorVisible();
    return shot;
}

// Given both ends, std::equal also finds screens of different sizes unequal. A cursor that moved
// counts as a difference even while hidden.
bool SameScreen(const ScreenShot& a, const ScreenShot& b) {
    return a.CursorColumn == b.CursorColumn && a.CursorRow == b.CursorRow && a.CursorVisible == b.CursorVisible &&
           std::equal(a.Cells.begin(), a.Cells.end(), b.Cells.begin(), b.Cells.end(), SameCell);
}

// Both screens should have the same width, since cells are matched by index; after.Columns must be
// above 0 when there are cells. A cell beyond the end of before counts as changed.
Change ChangeBetween(const ScreenShot& before, const ScreenShot& after) {
    const int columns = after.Columns;
    Change change;
    for (std::size_t row_start = 0; row_start < after.Cells.size(); row_start += static_cast<std::size_t>(columns)) {
        const int row = static_cast<int>(row_start) / columns + 1;
        long gap = -1;  // bytes of the unchanged cells since the last changed one; -1 before the first
        for (int column = 1; column <= columns && row_start + static_cast<std::size_t>(column) <= after.Cells.size();
             ++column) {
            const std::size_t at = row_start + static_cast<std::size_t>(column) - 1;
            const long bytes = Utf8Length(after.Cells[at].Char);
            if (at < before.Cells.size() && SameCell(before.Cells[at], after.Cells[at])) {
                // Nothing is added ahead of a row's first change: the address written there jumps
                // over those cells.
                if (gap >= 0) gap += bytes;
                continue;
            }
            ++change.Cells;
            // With columns 1 and 3 of row 1 changed, the first costs 6 + 1 and the second min(1,
            // 6) + 1, 9 bytes in all. Neighbours have a gap of 0 and cost just their characters.
            const long address = CursorAddressLength(row, column);
            change.PlainBytes += bytes + (gap < 0 ? address : std::min(gap, address));
            gap = 0;
        }
    }
    return change;
}

Response Follow(TerminalSession& s, std::string_view keys, int reply_ms, int settle_ms,
                std::optional<BenchClock::time_point> since) {
    struct Seen {
        BenchClock::time_point At;
        ScreenShot Shot;
    };
    Response response;
    response.Before = TakeShot(s);
    // Output is counted from here, so what the program wrote before the keys is left out.
    const std::size_t start = s.Output().size();
    // Read before the send, so that the time the send takes is part of the echo.
    BenchClock::time_point from = since.value_or(BenchClock::now());
    s.Send(keys);
    std::vector<Seen> seen;
    std::size_t size = start;
    int wait = reply_ms;
    // The first wait is for the reply, each later one for a pause, and new output starts the pause
    // afresh. The condition sees size by reference: unless the loop updated it, the wait would be
    // over at once every time.
    while (s.WaitUntil([&] { return s.Output().size() != size; }, wait)) {
        // Taken before the picture, whose copying would otherwise count as the program's time.
        BenchClock::time_point at = BenchClock::now();
        size = s.Output().size();
        seen.push_back({at, TakeShot(s)});
        wait = settle_ms;
    }
    response.Bytes = size - start;
    if (seen.empty()) {
        response.After = response.Before;
        return response;
    }
    // A pointer spares copying whole screens; it stays good because seen no longer grows.
    const ScreenShot* previous = &response.Before;
    for (const Seen& step : seen) {
        response.Changed += ChangeBetween(*previous, step.Shot);
        previous = &step.Shot;
    }
    response.After = seen.back().Shot;
    // The last picture matches itself, so a time is always found. If pictures came at 2, 5 and 9
    // ms and the one at 5 already looked like the last, the echo is 5 ms.
    for (const Seen& step : seen)
        if (SameScreen(step.Shot, response.After)) {
            response.EchoMs = std::chrono::duration<double, std::milli>(step.At - from).count();
            break;
        }
    return response;
}

// Running totals, so what a wait cost is the difference of two readings. A process that is gone
// leaves the loop without tasks and gives zeros, by way of the error code. Ticks are summed before
// the conversion: at 100 a second, 7 of them are 70 ms.
ProcessCounters ReadCounters(pid_t pid) {
    ProcessCounters counters;
    long ticks = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        counters.VoluntarySwitches += StatusField(task.path() / "status", "voluntary_ctxt_switches");
        ticks += CpuTicks(task.path() / "stat");
    }
    counters.CpuMs = 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return counters;
}

// The kernel gives kB, so 5120 becomes 5.0. Threads share their memory, so the process's own file
// is enough. It is 0 when the file cannot be read.
double PeakMemoryMb(pid_t pid) {
    return static_cast<double>(StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM")) / 1024.0;
}

// Sorts its own copy. For three values the median's rank is ceil(1.5) = 2, the middle one; the
// clamp lifts the rank 0 of p = 0 to the first value.
std::optional<double> Percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::optional<double> Mean(const std::vector<double>& values) {
    // Without this the division would be 0 / 0.
    if (values.empty()) return std::nullopt;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace quill
