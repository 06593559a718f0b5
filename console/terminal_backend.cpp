// The real terminal behind the console: takes it over, hands it back on
// every end, and waits for keys and signals. What it shows is in
// terminal_output, how keys are read in terminal_input, the signal side in
// terminal_signals.
//
// While the terminal is smaller than 80 x 25 it shows a notice and holds
// the keys typed meanwhile; the program gets them once it is large enough.
#include "console/terminal_backend.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <curses.h>

#include "console/terminal_input.h"
#include "console/terminal_output.h"
#include "console/terminal_signals.h"
#include "console/terminal_trace.h"
#include "runtime/halt.h"

namespace quill {

namespace {

// Lets xterm send Alt as Esc and the key; and its reset.
constexpr char MetaSendsEscape[] = "\033[?1036h";
constexpr char MetaSendsEscapeOff[] = "\033[?1036l";

int Milliseconds(std::chrono::steady_clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

class Terminal final : public ConsoleBackend {
public:
    void Start();
    void Stop();

    std::uint16_t StartMode() override { return Output.Colours() == TerminalColours::None ? ModeMono : ModeColour80; }
    void Show(const ScreenView& view) override;
    std::optional<PcKey> PollKey() override;
    WaitResult WaitKey(int timeout_ms, int event_fd) override;
    void Sleep(int ms) override;
    void Bell() override { Output.Bell(); }
    bool TakeBreak() override { return quill::TakeBreak(); }

private:
    void SetLocale();
    void TakeShellModes();
    void OpenTrace();
    void WatchSignals();
    void OpenScreen();
    void SetModes();

    void Enter();
    void Leave();
    void TakeEvents();
    void Suspend();
    void Refit();
    bool WaitForInput(int timeout_ms, bool keys, int event_fd = -1);

    TerminalOutput Output;
    TerminalInput Input;
    InputTrace Trace;
    SCREEN* Screen = nullptr;
    bool Active = false;
    termios ShellModes{};
    int EscapeDelay = 0;
};

void Terminal::Start() {
    SetLocale();
    TakeShellModes();
    EscapeDelay = EscapeDelayMs();
    OpenTrace();
    WatchSignals();
    OpenScreen();
    SetModes();
    Output.SetUp();
    Input.Start(ShellModes.c_cc[VERASE], EscapeDelay, Trace);
    PrepareEmergencyRestore(ShellModes, Output.RestoreBytes() + MetaSendsEscapeOff);
    WriteRaw(MetaSendsEscape);
    SetTerminalTaken(true);
    Refit();
}

void Terminal::SetLocale() {
    std::setlocale(LC_ALL, "");
    // Only the character set matters here; numbers keep their C form.
    std::setlocale(LC_NUMERIC, "C");
}

void Terminal::TakeShellModes() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &ShellModes) != 0)
        Halt(1, {"Quillomatic needs a terminal."});
}

void Terminal::OpenTrace() {
    // Not a Text: a long path must not be cut short.
    const char* named = std::getenv("QUILLO_TRACE");
    if (named == nullptr || *named == '\0') return;
    std::string path = named;
    const char* type = std::getenv("TERM");
    std::string heading = std::string("TERM=") + (type ? type : "") + ", erase " +
                          EscapedBytes(std::string(1, static_cast<char>(ShellModes.c_cc[VERASE]))) +
                          ", Esc timeout " + std::to_string(EscapeDelay) + " ms";
    if (!Trace.Open(path, heading))
        Halt(1, {"Quillomatic cannot write its key trace to " + path + ": " + std::strerror(errno) + "."});
}

void Terminal::WatchSignals() {
    if (!OpenWakePipe()) Halt(1, {"Quillomatic cannot watch its terminal."});
    // Before curses starts, so that it leaves these signals to us.
    CatchSignals();
}

void Terminal::OpenScreen() {
    use_env(FALSE);
    use_tioctl(TRUE);
    use_extended_names(TRUE);
    Screen = newterm(nullptr, stdout, stdin);
    // A terminal that cannot place the cursor (dumb, say) could only show
    // one scrolling row.
    if (Screen != nullptr && Capability("cup") == nullptr) {
        endwin();
        delscreen(Screen);
        Screen = nullptr;
    }
    if (Screen == nullptr) {
        ReleaseSignals();
        const char* type = std::getenv("TERM");
        Halt(1, {std::string("Quillomatic cannot use the terminal type \"") + (type ? type : "") + "\"."});
    }
    Active = true;
    AddExitRoutine([this] { Stop(); });
}

void Terminal::SetModes() {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    Input.Keypad(true);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // Curses would otherwise put off an update while keys are waiting, and
    // the screen would lag behind while the program waits.
    typeahead(-1);
    // Ctrl-S and Ctrl-Q are keys, not flow control.
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    def_prog_mode();
}

void Terminal::Stop() {
    if (!Active) return;
    Leave();
    Active = false;
    delscreen(Screen);
    Screen = nullptr;
    ReleaseSignals();
    Trace.Close();
}

// Hands the terminal back as the shell had it.
void Terminal::Leave() {
    SetTerminalTaken(false);
    Output.ShowShellCursor();
    Input.Keypad(false);
    endwin();
    Output.ResetCursorStyle();
    WriteRaw(MetaSendsEscapeOff);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &ShellModes);
}

// Takes the terminal again after Leave.
void Terminal::Enter() {
    reset_prog_mode();
    Input.Keypad(true);
    WriteRaw(MetaSendsEscape);
    SetTerminalTaken(true);
}

void Terminal::Show(const ScreenView& view) {
    if (Active) Output.Show(view);
}

// After a resize or a resume.
void Terminal::Refit() {
    TakeResize();
    Output.Refit();
}

void Terminal::Suspend() {
    Leave();
    StopForSuspend();
    Enter();
    Refit();
}

void Terminal::TakeEvents() {
    DrainWakePipe();
    if (EndSignal() != 0) Halt(128 + EndSignal());
    if (TakeSuspend()) Suspend();
    if (TakeResize()) Refit();
}

// Sleeps until a signal arrives, a key if keys are wanted, event_fd (unless
// negative) is readable, or the time is up (negative: no limit). True when
// event_fd is readable (or failed: its reader finds out).
bool Terminal::WaitForInput(int timeout_ms, bool keys, int event_fd) {
    pollfd fds[3] = {{WakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {event_fd, POLLIN, 0}};
    // A negative descriptor is skipped by poll.
    if (!keys) fds[1].fd = -1;
    if (poll(fds, 3, timeout_ms) <= 0) return false;
    // A closed terminal stays readable for ever (and polls as readable as
    // well when it is not the controlling one); treat it as a hangup.
    if (keys && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) RequestEnd(SIGHUP);
    return fds[2].revents != 0;
}

std::optional<PcKey> Terminal::PollKey() {
    TakeEvents();
    if (std::optional<PcKey> key = Input.TakeQueued()) return key;
    if (Output.TooSmall()) return std::nullopt;
    return Input.Read();
}

WaitResult Terminal::WaitKey(int timeout_ms, int event_fd) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        TakeEvents();
        if (BreakPending()) return WaitResult::Break;
        if (Input.HasQueued()) return WaitResult::Key;
        if (!Output.TooSmall()) {
            // In front of a key the Esc handling may have queued behind it.
            if (std::optional<PcKey> key = Input.Read()) {
                Input.PutBack(*key);
                return WaitResult::Key;
            }
        }
        int left = -1;
        if (timeout_ms >= 0) {
            left = timeout_ms - Milliseconds(std::chrono::steady_clock::now() - start);
            if (left <= 0) return WaitResult::TimedOut;
        }
        if (WaitForInput(left, !Output.TooSmall(), event_fd)) return WaitResult::Event;
    }
}

void Terminal::Sleep(int ms) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        TakeEvents();
        if (BreakPending()) return;
        int left = ms - Milliseconds(std::chrono::steady_clock::now() - start);
        if (left <= 0) return;
        WaitForInput(left, false);
    }
}

Terminal TheTerminal;

}  // namespace

ConsoleBackend& StartTerminal() {
    TheTerminal.Start();
    return TheTerminal;
}

}  // namespace quill
