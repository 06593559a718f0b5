// What the benchmark measures of a program in a pseudo-terminal: the bytes
// and the time a key costs, the cells it changes, and from /proc what the
// program does while it waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "e2e/terminal_session.h"

namespace quill {

using BenchClock = std::chrono::steady_clock;

// The screen as the emulator shows it at one moment.
struct ScreenShot {
    std::vector<ShownCell> Cells;  // row by row
    int Columns = 80;
    int CursorColumn = 1, CursorRow = 1;
    bool CursorVisible = true;
};

ScreenShot TakeShot(const TerminalSession& s);
// Alike to the eye: the cursor, and every cell's character and colours
// where they show.
bool SameScreen(const ScreenShot& a, const ScreenShot& b);

// The cells that differ to the eye between two screens, and the bytes it
// takes to write just them: each one's character in UTF-8, a cursor address
// (ESC [ row ; column H) before the first in a row, and between two of
// them the cells left alone or a cursor address, whichever is shorter.
// Colours are not counted; an erase to the end of the line or a scroll can
// do with less.
struct Change {
    long Cells = 0;
    long PlainBytes = 0;
    Change& operator+=(const Change& other) {
        Cells += other.Cells;
        PlainBytes += other.PlainBytes;
        return *this;
    }
};
Change ChangeBetween(const ScreenShot& before, const ScreenShot& after);

// What the program did for some keys, from the send until its output has
// paused for the settle time.
struct Response {
    std::size_t Bytes = 0;
    // Until the screen first looked as it does at the end; negative when
    // the program wrote nothing.
    double EchoMs = -1;
    // Summed over every screen seen on the way, so that a button drawn
    // pressed and released again counts both times.
    Change Changed;
    ScreenShot Before, After;
};

// Sends the keys (none: just watches) and follows the output: up to
// reply_ms for the first bytes, then until settle_ms pass without any.
// The time counts from `since`, the send when not given.
Response Follow(TerminalSession& s, std::string_view keys, int reply_ms, int settle_ms,
                std::optional<BenchClock::time_point> since = std::nullopt);

// The program's counters in /proc, summed over its threads.
struct ProcessCounters {
    // Each is one sleep and so one wake-up: the count a 50 ms poll raises
    // by 20 a second, where utime and stime, counted in 10 ms ticks, would
    // show its few microseconds a time as nothing.
    long VoluntarySwitches = 0;
    double CpuMs = 0;  // utime + stime
};
ProcessCounters ReadCounters(pid_t pid);
// VmHWM: the most resident memory the program has had.
double PeakMemoryMb(pid_t pid);

// The p-th percentile (0-100) by nearest rank, the median at 50; the
// values need not be sorted. None for no values.
std::optional<double> Percentile(std::vector<double> values, double p);
std::optional<double> Mean(const std::vector<double>& values);

}  // namespace quill
