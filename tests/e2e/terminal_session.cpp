/*
 * Runs a program on a pseudo-terminal and feeds what it writes into a libvterm screen, from which
 * rows, cells and the cursor are read back. The program's output reaches the screen only inside
 * Pump, which the waits call, so between waits a test looks at a still picture. While being fed,
 * libvterm calls back: property changes are stored through SetProperty, and its replies go to the
 * program through Send. Closed marks the end of the program's output and ExitCode that the child
 * has been reaped; neither is ever cleared.
 */
#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace quill {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A string without '=' comes back whole, because find then gives npos.
std::string NameOf(const std::string& setting) { return setting.substr(0, setting.find('=')); }

// The tests' environment without what would change how the program sees
// its terminal, then the session's own settings.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> names = {"NO_COLOR", "LINES", "COLUMNS", "LC_ALL", "TMUX"};
    // A given setting replaces the inherited entry of that name instead of joining it; with both
    // present, the program could pick up the inherited one.
    for (const std::string& setting : settings) names.push_back(NameOf(setting));
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string setting = *entry;
        bool replaced = false;
        for (const std::string& name : names) replaced = replaced || NameOf(setting) == name;
        if (!replaced) result.push_back(setting);
    }
    bool locale_given = false;
    for (const std::string& setting : settings) locale_given = locale_given || NameOf(setting) == "LC_ALL";
    // The inherited LC_ALL was dropped above, so the child gets either this one or the caller's.
    if (!locale_given) result.push_back("LC_ALL=C.UTF-8");
    result.insert(result.end(), settings.begin(), settings.end());
    return result;
}

// The pointers borrow from strings, which must outlive them and stay unchanged. The closing null
// is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Each branch puts the length in the lead byte and six bits in each byte after it. U+00E9 gives
// 0xC0|3 and 0x80|0x29, so C3 A9; U+2554 gives E2 95 94.
void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

int ColourIndex(const VTermColor& colour, bool foreground) {
    // Asked first because the default is a flag on a colour that also carries an indexed or RGB
    // value; tested later, a default could pass for an ordinary colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;  // a direct RGB colour: no index
}

int OnProperty(VTermProp property, VTermValue* value, void* user) {
    auto* session = static_cast<TerminalSession*>(user);
    if (vterm_get_prop_type(property) == VTERM_VALUETYPE_BOOL)
        session->SetProperty(property, value->boolean);
    else if (vterm_get_prop_type(property) == VTERM_VALUETYPE_INT)
        session->SetProperty(property, value->number);
    // Nonzero tells libvterm that the change is accepted. String and colour properties are
    // accepted too, but not stored.
    return 1;
}

// Answers the emulator gives (to a status query, say) go back to the
// program as typed input would.
void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<TerminalSession*>(user)->Send(std::string_view(bytes, length));
}

// libvterm keeps the pointer to this table, not a copy, so it has to outlive every session.
const VTermScreenCallbacks ScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnProperty,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

}  // namespace

TerminalSession::TerminalSession(std::vector<std::string> argv, std::vector<std::string> environment, int rows,
                                 int columns, int erase)
    : RowCount(rows), ColumnCount(columns) {
    Vt = vterm_new(rows, columns);
    vterm_set_utf8(Vt, 1);
    vterm_output_set_callback(Vt, OnOutput, this);
    VtScreen = vterm_obtain_screen(Vt);
    // Set before the reset below, so that the properties the reset announces already reach
    // SetProperty.
    vterm_screen_set_callbacks(VtScreen, &ScreenCallbacks, this);
    // Without this libvterm has no second buffer to switch to when the program asks for the
    // alternate screen.
    vterm_screen_enable_altscreen(VtScreen, 1);
    vterm_screen_reset(VtScreen, 1);

    // Both lists are built before the fork, so the child has only system calls left to make before
    // exec.
    std::vector<std::string> settings = ChildEnvironment(environment);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(settings);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The size goes in with the fork, so the program finds the right dimensions at its first
    // query. The child gets the terminal as stdin, stdout and stderr; the parent gets the master
    // side.
    Child = forkpty(&Master, nullptr, nullptr, &size);
    if (Child < 0) throw std::runtime_error("forkpty failed");
    if (Child == 0) {
        // No core files from the tests that crash the program on purpose.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        termios modes{};
        if (erase != KernelErase && tcgetattr(STDIN_FILENO, &modes) == 0) {
            modes.c_cc[VERASE] = static_cast<cc_t>(erase);
            tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        }
        // The search uses the PATH of the test process, not one given in envp.
        execvpe(args[0], args.data(), envp.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process; WaitExit then reports 127, as a shell does for a command not
        // found.
        _exit(127);
    }
    // Pump reads until EAGAIN and Send expects EAGAIN when the terminal is full; on a blocking
    // descriptor both would hang instead.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession() {
    // A set ExitCode means the child was reaped and its pid may belong to another process by now,
    // so it must not be killed.
    if (!ExitCode && Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    if (Master >= 0) close(Master);
    vterm_free(Vt);
}

void TerminalSession::Send(std::string_view bytes) {
    while (!bytes.empty() && !Closed) {
        ssize_t written = write(Master, bytes.data(), bytes.size());
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            // Not Pump: this also runs inside the emulator's callback.
            pollfd fd{Master, POLLOUT, 0};
            poll(&fd, 1, 10);
            continue;
        }
        // Any other failure drops the remaining bytes without telling the caller.
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool TerminalSession::Pump(int timeout_ms) {
    if (Closed) return false;
    pollfd fd{Master, POLLIN, 0};
    // A hang-up also makes poll return above 0, so the end of the program is noticed by the read
    // below.
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    bool got = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(Master, buffer, sizeof buffer);
        if (n > 0) {
            got = true;
            Written.append(buffer, static_cast<std::size_t>(n));
            vterm_input_write(Vt, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: every descriptor of the program's side is closed.
        if (n == 0 || errno != EAGAIN) Closed = true;
        break;
    }
    vterm_screen_flush_damage(VtScreen);
    return got;
}

bool TerminalSession::ScreenShows(std::string_view text) const {
    for (int row = 1; row <= RowCount; ++row)
        if (RowText(row).find(text) != std::string::npos) return true;
    return false;
}

bool TerminalSession::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before the checks below, so the last output of a program that has just ended still
        // counts, and a timeout of 0 still asks once.
        if (done()) return true;
        if (Closed || MsLeft(deadline) == 0) return false;
        Pump(MsLeft(deadline));
    }
}

bool TerminalSession::WaitForText(std::string_view text, int timeout_ms) {
    return WaitUntil([&] { return ScreenShows(text); }, timeout_ms);
}

bool TerminalSession::WaitForRow(int row, std::string_view text, int timeout_ms) {
    return WaitUntil([&] { return RowText(row).starts_with(text); }, timeout_ms);
}

bool TerminalSession::WaitQuiet(int quiet_ms, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (MsLeft(deadline) > 0)
        if (!Pump(std::min(quiet_ms, MsLeft(deadline)))) return true;
    return false;
}

std::string TerminalSession::RowText(int row) const {
    std::string text;
    for (int column = 1; column <= ColumnCount; ++column) AppendUtf8(text, Cell(column, row).Char);
    return text;
}

ShownCell TerminalSession::Cell(int column, int row) const {
    VTermScreenCell cell{};
    // libvterm counts from 0 and takes the row first: Cell(10, 4) reads row 3, column 9.
    vterm_screen_get_cell(VtScreen, VTermPos{row - 1, column - 1}, &cell);
    ShownCell look;
    // A cell with nothing in it holds 0 and is read as a blank, so rows compare as plain text.
    // Combining marks after the first code point are left out.
    look.Char = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    look.Fg = ColourIndex(cell.fg, true);
    look.Bg = ColourIndex(cell.bg, false);
    look.Bold = cell.attrs.bold != 0;
    look.Underline = cell.attrs.underline != 0;
    look.Reverse = cell.attrs.reverse != 0;
    look.Blink = cell.attrs.blink != 0;
    return look;
}

int TerminalSession::CursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
    return pos.col + 1;
}

int TerminalSession::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
    return pos.row + 1;
}

bool TerminalSession::Cooked() const {
    termios modes{};
    // On Linux the master side reports the modes of the program's side, so no second descriptor is
    // needed.
    if (tcgetattr(Master, &modes) != 0) return false;
    return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

void TerminalSession::SetProperty(int property, int value) {
    switch (property) {
    case VTERM_PROP_ALTSCREEN: InAltScreen = value != 0; break;
    case VTERM_PROP_CURSORVISIBLE: ShowsCursor = value != 0; break;
    case VTERM_PROP_CURSORSHAPE: Shape = value; break;
    case VTERM_PROP_CURSORBLINK: Blinking = value != 0; break;
    default: break;
    }
}

void TerminalSession::Resize(int rows, int columns) {
    RowCount = rows;
    ColumnCount = columns;
    // The emulator changes size before the ioctl raises SIGWINCH, so the redraw meets a screen of
    // the new size. That redraw is not read until the next wait.
    vterm_set_size(Vt, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(Master, TIOCSWINSZ, &size);
}

void TerminalSession::Signal(int signal) {
    if (!ExitCode) kill(Child, signal);
}

bool TerminalSession::Reap(bool block) {
    if (ExitCode) return true;
    int status = 0;
    // waitpid hands out a child's status only once, hence the stored ExitCode. False means still
    // running, or that waitpid failed.
    if (waitpid(Child, &status, block ? 0 : WNOHANG) != Child) return false;
    // A program killed by SIGKILL (9) gives 137.
    ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::optional<int> TerminalSession::WaitExit(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Output is read while waiting, because a program blocked on a full terminal would never get
    // to its exit. The slices of at most 20 ms let the exit be noticed soon even when nothing is
    // written.
    while (!Reap(false)) {
        if (MsLeft(deadline) == 0) return std::nullopt;
        // Once the output is closed only the exit itself is left to wait for.
        if (!Pump(std::min(20, MsLeft(deadline))) && Closed) {
            pollfd none{};
            // With no descriptors poll is a plain 5 ms sleep; Pump returns at once when Closed,
            // and the loop would spin.
            poll(&none, 0, 5);
        }
    }
    // The program may have written just before it ended; this takes in what the terminal still
    // holds.
    while (Pump(0)) {
    }
    return ExitCode;
}

ShownCell AsSeen(ShownCell cell) {
    // A bold blank with Fg 7 on Bg 4 becomes Fg -1, not bold, still on Bg 4.
    if (cell.Char == U' ' && !cell.Underline && !cell.Reverse) {
        cell.Fg = -1;
        cell.Bold = false;
    }
    return cell;
}

bool ReadUntil(int fd, std::string_view text, std::string& seen, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[4096];
    // All of seen is searched, so text split over two reads is found, and text already there
    // succeeds without reading.
    while (seen.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (MsLeft(deadline) == 0 || poll(&ready, 1, MsLeft(deadline)) <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::string> WithSetting(std::vector<std::string> settings, const std::string& setting) {
    // The caller's value wins: adding "TERM=b" to {"TERM=a"} changes nothing.
    for (const std::string& given : settings)
        if (NameOf(given) == NameOf(setting)) return settings;
    settings.push_back(setting);
    return settings;
}

}  // namespace quill
