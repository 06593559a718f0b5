// The real terminal behind the console: takes it over, hands it back on
// every end, and waits for keys and signals. What it shows is in
// terminal_output, how keys are read in terminal_input, the signal side in
// terminal_signals.
//
// Curses reads the keys and sets the terminal's modes; after its own start
// it writes nothing. Handing the terminal back and taking it again are
// written here, within a bound: a terminal that does not read must not
// hold the end of the run.
//
// While the terminal is smaller than 80 x 25 it shows a notice and holds
// the keys typed meanwhile; the program gets them once it is large enough,
// and Ctrl-C still ends the run.
#include "terminal/terminal_backend.h"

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
#include <thread>
#include <utility>

#include <curses.h>

#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminal_trace.h"
#include "runtime/faults.h"
#include "runtime/halt.h"
#include "runtime/settings.h"

namespace quill {

namespace {

// Lets xterm send Alt as Esc and the key; and its reset.
constexpr char MetaSendsEscape[] = "\033[?1036h";
constexpr char MetaSendsEscapeOff[] = "\033[?1036l";
// A paste marked as one (bracketed paste), where the description does not
// say how: xterm's way, which other terminals ignore.
constexpr char PasteMarkedOn[] = "\033[?2004h";
constexpr char PasteMarkedOff[] = "\033[?2004l";
// Mouse buttons and wheel reported (1000) in the SGR form (1006), where the
// description has no XM to say how; and the question whether the terminal
// knows the SGR form (DECRQM), for a description that does not say.
constexpr char MouseReportsOn[] = "\033[?1000h\033[?1006h";
constexpr char MouseReportsOff[] = "\033[?1006l\033[?1000l";
constexpr char AskForSgrMouse[] = "\033[?1006$p";

// A wait that keeps failing: the terminal is lost after this many in a
// row, each a short pause after the last.
constexpr int PollFailuresToLoss = 20;
constexpr auto PollRetryPause = std::chrono::milliseconds(10);

// The line modes, after what was written has gone out when drained; a
// signal that cuts the drain short (Ctrl-C ends the run) sets them at
// once, so that they are set whatever comes.
void SetLineModes(const termios& modes, bool drained) {
    if (tcsetattr(STDIN_FILENO, drained ? TCSADRAIN : TCSANOW, &modes) != 0 && errno == EINTR)
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

int Milliseconds(std::chrono::steady_clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

class Terminal final : public ConsoleBackend {
public:
    void Start(TerminalOptions options);
    void Stop();

    std::uint16_t StartMode() override { return Output.Colours() == TerminalColours::None ? ModeMono : ModeColour80; }
    ScreenSize DisplaySize() override { return Reported = Output.DisplaySize(); }
    void Show(const ScreenView& view) override;
    std::optional<InputEvent> PollInput() override;
    WaitResult WaitKey(int timeout_ms, int event_fd) override;
    void Sleep(int ms) override;
    void Bell() override { Output.Bell(); }
    bool TakeBreak() override { return quill::TakeBreak(); }

private:
    void SetLocale();
    void TakeShellModes();
    void OpenTrace();
    void ReportTraceFailure();
    void WatchSignals();
    void OpenScreen();
    void SetModes();
    void AskForMouse(bool wanted);
    void TakeMouseAnswer();
    std::optional<InputEvent> OnScreen(std::optional<InputEvent> input) const;

    void Enter();
    void Leave();
    std::string HandBackBytes() const;
    void TakeEvents();
    void Suspend();
    void Refit();
    bool WaitForInput(int timeout_ms, bool keys, int event_fd = -1);
    void DropUnseenKeys();
    void WaitFailed(int error);

    TerminalOutput Output;
    TerminalInput Input;
    InputTrace Trace;
    SCREEN* Screen = nullptr;
    bool Active = false;
    termios ShellModes{};
    termios ProgramModes{};
    int EscapeDelay = 0;
    int PollFailures = 0;
    // The wake-up pipe has bytes to drain: the handlers' flags say what
    // they are for, the pipe only wakes the wait.
    bool Woken = true;
    // What takes the screen, the line-drawing set, the keypad and pastes
    // marked as such, and what gives them back.
    std::string ScreenOn, ScreenOff, LineDrawingSet, KeypadOn, KeypadOff, PasteOn, PasteOff;
    // The mouse: wanted, and once the terminal reports it, how it is asked
    // to and told to stop.
    bool MouseWanted = false;
    std::string MouseOn, MouseOff;
    // The display's size as the console last asked it: a wait ends when
    // it is no longer so.
    ScreenSize Reported;
};

void Terminal::Start(TerminalOptions options) {
    SetLocale();
    TakeShellModes();
    EscapeDelay = EscapeDelayMs();
    OpenTrace();
    WatchSignals();
    OpenScreen();
    SetModes();
    Output.SetUp();
    Input.Start(ShellModes.c_cc[VERASE], EscapeDelay, Trace);
    ScreenOn = Expand(Capability("smcup"));
    ScreenOff = Expand(Capability("rmcup"));
    KeypadOn = Expand(Capability("smkx"));
    KeypadOff = Expand(Capability("rmkx"));
    LineDrawingSet = Expand(Capability("enacs"));
    PasteOn = Capability("BE") != nullptr ? Expand(Capability("BE")) : PasteMarkedOn;
    PasteOff = Capability("BD") != nullptr ? Expand(Capability("BD")) : PasteMarkedOff;
    // Curses has taken the screen and the keypad as it started; the
    // line-drawing set is ours to choose.
    WriteOut(LineDrawingSet + MetaSendsEscape + PasteOn);
    SetTerminalTaken(true);
    AskForMouse(options.Mouse && SettingSwitch("QUILLO_MOUSE"));
    Refit();
}

// Where the description does not say, the question goes out before the
// first screen, whose clearing takes away whatever a terminal that does not
// know it makes of it.
void Terminal::AskForMouse(bool wanted) {
    MouseWanted = wanted;
    if (!wanted) return;
    if (Capability("kmous") == nullptr && Capability("XM") == nullptr) {
        WriteOut(AskForSgrMouse);
        return;
    }
    TakeMouseAnswer();
}

void Terminal::TakeMouseAnswer() {
    if (!MouseWanted || !MouseOn.empty()) return;
    const char* xm = Capability("XM");
    MouseOn = xm != nullptr ? Expand(std::string(xm), 1) : MouseReportsOn;
    MouseOff = xm != nullptr ? Expand(std::string(xm), 0) : MouseReportsOff;
    WriteOut(MouseOn);
    PrepareEmergencyRestore(ShellModes, HandBackBytes());
}

// A mouse event on the terminal's cells is one on the display's, or none
// off them, or while the mouse was not asked for.
std::optional<InputEvent> Terminal::OnScreen(std::optional<InputEvent> input) const {
    if (!input || input->Key.Char != 0 || input->Key.Scan != Scan::Mouse) return input;
    if (MouseOn.empty()) return std::nullopt;
    std::optional<std::pair<int, int>> cell = Output.ViewCellAt(input->Mouse.Column, input->Mouse.Row);
    if (!cell) return std::nullopt;
    input->Mouse.Column = cell->first;
    input->Mouse.Row = cell->second;
    return input;
}

// Only the character set matters here, as for the lists of the shell
// modes; loading the locale's other parts would only cost start-up time.
void Terminal::SetLocale() { std::setlocale(LC_CTYPE, ""); }

void Terminal::TakeShellModes() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &ShellModes) != 0)
        Halt(1, {"Quillomatic needs a terminal."});
}

void Terminal::OpenTrace() {
    // Not a Text: a long path must not be cut short.
    const std::string path = Setting("QUILLO_TRACE");
    if (path.empty()) return;
    std::string heading = "TERM=" + Setting("TERM") + ", erase " +
                          EscapedBytes(std::string(1, static_cast<char>(ShellModes.c_cc[VERASE]))) +
                          ", Esc timeout " + std::to_string(EscapeDelay) + " ms";
    if (std::string problem = Trace.Open(path, heading); !problem.empty())
        Halt(1, {"Quillomatic cannot write its key trace to " + path + ": " + problem + "."});
}

// Once the terminal is the shell's again: a trace that stopped on a failed
// write is told once, and the run goes on without it meanwhile.
void Terminal::ReportTraceFailure() {
    if (!Trace.Failure().empty())
        WriteReport({"Quillomatic stopped its key trace to " + Trace.Path() + ": " + Trace.Failure() + "."});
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
        Halt(1, {"Quillomatic cannot use the terminal type \"" + Setting("TERM") + "\"."});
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
    // Ctrl-S and Ctrl-Q are keys, not flow control; a line feed is the
    // painter's step down, not a new line. Ctrl-\ is a key too: as the
    // QUIT character it would end the run and lose the text typed (a
    // SIGQUIT sent from outside still does).
    if (tcgetattr(STDIN_FILENO, &ProgramModes) == 0) {
        ProgramModes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        ProgramModes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        ProgramModes.c_cc[VQUIT] = _POSIX_VDISABLE;
        tcsetattr(STDIN_FILENO, TCSANOW, &ProgramModes);
    }
    // Curses would draw its own idea of the screen at the next key read;
    // the output is the painter's alone.
    wnoutrefresh(stdscr);
    // Curses holds what it sends as it starts (the line-drawing set, the
    // scroll region ...) until it next sends something: that is now, and
    // not at the end, where a terminal that does not read could hold it.
    curs_set(1);
}

void Terminal::Stop() {
    if (!Active) return;
    Leave();
    // Keys typed and never read would go to the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    Active = false;
    delscreen(Screen);
    Screen = nullptr;
    ReleaseSignals();
    Trace.Close();
    ReportTraceFailure();
}

std::string Terminal::HandBackBytes() const {
    // Without a screen of its own to leave (the Linux console) the last
    // screen would stay under the shell's prompt: it is cleared, as htop
    // leaves it.
    const auto at = ScreenOff.empty() ? TerminalOutput::LeaveAt::ClearedTop : TerminalOutput::LeaveAt::BottomRow;
    return Output.LeaveBytes(at) + MouseOff + PasteOff + KeypadOff + ScreenOff + MetaSendsEscapeOff;
}

// Hands the terminal back as the shell had it.
void Terminal::Leave() {
    SetTerminalTaken(false);
    bool taken = WriteBounded(HandBackBytes(), RestoreBoundMs);
    // A drain would wait for a terminal that does not read.
    SetLineModes(ShellModes, taken && !Output.Stalled());
    Output.Forget();
}

// Takes the terminal again after Leave.
void Terminal::Enter() {
    SetLineModes(ProgramModes, true);
    WriteOut(ScreenOn + LineDrawingSet + KeypadOn + MetaSendsEscape + PasteOn + MouseOn);
    SetTerminalTaken(true);
}

void Terminal::Show(const ScreenView& view) {
    if (Active) Output.Show(view);
}

// After a resize or a resume.
void Terminal::Refit() {
    TakeResize();
    Output.Refit();
    // The bottom row moves with the size.
    PrepareEmergencyRestore(ShellModes, HandBackBytes());
}

void Terminal::Suspend() {
    Leave();
    StopForSuspend();
    Enter();
    Refit();
}

void Terminal::TakeEvents() {
    if (Woken) DrainWakePipe();
    Woken = false;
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
    int ready = PollFds(fds, 3, timeout_ms);
    if (ready < 0 && errno != EINTR) {
        WaitFailed(errno);
        return false;
    }
    PollFailures = 0;
    // Interrupted, a handler has written to the pipe.
    Woken = ready < 0 || (fds[0].revents & POLLIN) != 0;
    if (ready <= 0) return false;
    // A closed terminal stays readable for ever (and polls as readable as
    // well when it is not the controlling one); treat it as a hangup.
    if (keys && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) RequestEnd(SIGHUP);
    return fds[2].revents != 0;
}

// Once it keeps failing, no key and no signal could ever wake the wait:
// the terminal is as good as gone.
void Terminal::WaitFailed(int error) {
    if (++PollFailures < PollFailuresToLoss) {
        std::this_thread::sleep_for(PollRetryPause);
        return;
    }
    Halt(TerminalLostExitCode,
         {std::string("Quillomatic lost its terminal: waiting for it failed (") + std::strerror(error) + ")."});
}

// While the terminal is too small for the screen, nothing the sysop cannot
// see may act: every key it has sent is read and dropped, with a bell for
// what came together. Ctrl-C and a resize come as signals, and still act.
void Terminal::DropUnseenKeys() {
    bool dropped = false;
    for (;;) {
        std::optional<InputEvent> input = Input.TakeQueued();
        if (!input) input = Input.Read();
        if (Input.TakeMouseAnswer()) TakeMouseAnswer();
        if (!input) break;
        dropped = true;
    }
    if (dropped) Output.Bell();
}

std::optional<InputEvent> Terminal::PollInput() {
    TakeEvents();
    if (Output.TooSmall()) {
        DropUnseenKeys();
        return std::nullopt;
    }
    for (;;) {
        std::optional<InputEvent> input = Input.TakeQueued();
        if (!input) input = Input.Read();
        if (Input.TakeMouseAnswer()) TakeMouseAnswer();
        if (!input) return std::nullopt;
        // A click in the margins is no event; the next one may be.
        if (std::optional<InputEvent> shown = OnScreen(std::move(input))) return shown;
    }
}

WaitResult Terminal::WaitKey(int timeout_ms, int event_fd) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        TakeEvents();
        if (BreakPending()) return WaitResult::Break;
        if (Output.DisplaySize() != Reported) return WaitResult::Resized;
        if (Input.HasQueued()) return WaitResult::Key;
        if (Output.TooSmall()) {
            DropUnseenKeys();
        } else {
            // In front of a key the Esc handling may have queued behind it.
            std::optional<InputEvent> key = Input.Read();
            if (Input.TakeMouseAnswer()) TakeMouseAnswer();
            if (key) {
                Input.PutBack(std::move(*key));
                return WaitResult::Key;
            }
        }
        int left = -1;
        if (timeout_ms >= 0) {
            left = timeout_ms - Milliseconds(std::chrono::steady_clock::now() - start);
            if (left <= 0) return WaitResult::TimedOut;
        }
        if (WaitForInput(left, true, event_fd)) return WaitResult::Event;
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

// The process has one terminal: the console and the exit routines keep
// the reference StartTerminal gives them until the run ends.
Terminal TheTerminal;

}  // namespace

ConsoleBackend& StartTerminal(TerminalOptions options) {
    TheTerminal.Start(options);
    return TheTerminal;
}

}  // namespace quill
