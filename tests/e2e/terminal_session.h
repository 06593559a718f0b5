// A program run in a pseudo-terminal under a real terminal emulator
// (libvterm), for end-to-end tests: start it, type at it, wait for the
// screen to show something, read the cells back, resize, signal, and wait
// for its exit code. Link the target quill_terminal_session.
//
//   TerminalSession s({TERMINAL_PROBE}, {"TERM=xterm-256color"});
//   ASSERT_TRUE(s.WaitForText("mode 3"));
//   s.Send("\033[21~");                 // F10 as xterm sends it
//   ASSERT_TRUE(s.WaitForText("00 44"));
//   EXPECT_EQ(s.Cell(1, 1).Char, U' ');
//
// Rows and columns count from 1. Every wait pumps the program's output
// into the emulator and gives up after its timeout; none sleeps longer
// than it must.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quill {

// One cell as the emulator shows it. Colours are palette indices (0-7
// normal, 8-15 bright, as the program asked for them), -1 the emulator's
// default colour.
struct ShownCell {
    char32_t Char = U' ';
    int Fg = -1;
    int Bg = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Blink = false;
};

// A cell as far as it shows: a blank shows its background only, not its
// foreground nor its boldness, unless it is reversed or underlined.
ShownCell AsSeen(ShownCell cell);

// The pseudo-terminal's erase character as the program finds it (stty
// erase): the kernel's own (^?), or a byte; NoErase is stty erase undef.
inline constexpr int KernelErase = -1;
inline constexpr int NoErase = 0;

// How long a wait goes on before it gives up: long, for a loaded machine,
// as a wait ends as soon as what it waits for is so.
inline constexpr int PatientMs = 20000;

class TerminalSession {
public:
    // Runs argv[0] (searched on PATH) with the environment of the tests
    // plus these "NAME=value" settings, in a rows x columns terminal.
    // LC_ALL is C.UTF-8 unless the settings say otherwise.
    TerminalSession(std::vector<std::string> argv, std::vector<std::string> environment, int rows = 25,
                    int columns = 80, int erase = KernelErase);
    // Kills the program if it still runs.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Types these bytes (keys as the terminal would send them).
    void Send(std::string_view bytes);

    // True once done() holds; it is asked before the first read of the
    // program's output and after each one.
    bool WaitUntil(const std::function<bool()>& done, int timeout_ms = PatientMs);
    // True once the screen shows this UTF-8 text within one row.
    bool WaitForText(std::string_view text, int timeout_ms = PatientMs);
    // True once row `row` begins with this UTF-8 text.
    bool WaitForRow(int row, std::string_view text, int timeout_ms = PatientMs);
    // Waits until the program writes nothing for quiet_ms; false if it
    // keeps writing until the timeout.
    bool WaitQuiet(int quiet_ms = 150, int timeout_ms = PatientMs);

    // A row as UTF-8, trailing blanks kept, 80 (columns) characters.
    std::string RowText(int row) const;
    ShownCell Cell(int column, int row) const;
    int CursorColumn() const;
    int CursorRow() const;

    // The emulator's view of the terminal modes the program set.
    bool AltScreen() const { return InAltScreen; }
    bool CursorVisible() const { return ShowsCursor; }
    // VTERM_PROP_CURSORSHAPE_BLOCK (1) or _UNDERLINE (2), as last set.
    int CursorShape() const { return Shape; }
    bool CursorBlinking() const { return Blinking; }

    // The line discipline is cooked: line editing and echo on, as a shell
    // leaves it.
    bool Cooked() const;

    // Every byte the program wrote, escape sequences included.
    const std::string& Output() const { return Written; }

    // Resizes the terminal; the program gets SIGWINCH.
    void Resize(int rows, int columns);
    void Signal(int signal);

    // The exit code once the program ends (128 + the signal when a signal
    // ended it), reading the rest of its output; none on timeout.
    std::optional<int> WaitExit(int timeout_ms = PatientMs);

    pid_t Pid() const { return Child; }
    int Rows() const { return RowCount; }
    int Columns() const { return ColumnCount; }

    // For the emulator's callbacks.
    void SetProperty(int property, int value);

private:
    // Reads what the program wrote, waiting up to timeout_ms for the first
    // bytes; false when nothing came.
    bool Pump(int timeout_ms);
    bool Reap(bool block);

    bool ScreenShows(std::string_view text) const;

    pid_t Child = -1;
    int Master = -1;
    bool Closed = false;  // the program's side of the terminal is gone
    int RowCount, ColumnCount;
    VTerm* Vt = nullptr;
    VTermScreen* VtScreen = nullptr;
    std::string Written;
    bool InAltScreen = false;
    bool ShowsCursor = true;
    int Shape = 1;
    bool Blinking = false;
    std::optional<int> ExitCode;
};

// Reads what fd gives (a pseudo-terminal's master side) until it has shown
// this text or timeout_ms are up, as the session's waits do; everything
// read is added to seen. True when the text came.
bool ReadUntil(int fd, std::string_view text, std::string& seen, int timeout_ms = PatientMs);

// The settings with this "NAME=value" added, unless they name it already.
std::vector<std::string> WithSetting(std::vector<std::string> settings, const std::string& setting);

}  // namespace quill
