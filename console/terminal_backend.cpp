// The real terminal, on ncursesw: the one file that talks to curses.
//
// Signals only set flags and write a byte to a pipe; the wait for keys
// sleeps in poll(2) on the keyboard and that pipe, and acts on the flags:
// a resize or a resume repaints, Ctrl-Z suspends, SIGTERM and SIGHUP end
// the run with exit code 128 + the signal. Crash signals cannot wait for
// that: their handler puts the terminal back with precomputed bytes and a
// direct write(2), then lets the signal take its course.
//
// While the terminal is smaller than 80 x 25 it shows a notice and holds
// the keys typed meanwhile; the program gets them once it is large enough.
#define NCURSES_NOMACROS
#include "console/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "console/key_table.h"
#include "console/terminal_look.h"
#include "runtime/environment.h"
#include "runtime/halt.h"

#include <curses.h>
#include <term.h>

namespace quill {

namespace {

// How long after a lone Esc another byte still counts as part of the key
// (Alt arrives as Esc and the key); curses waits its escape delay first.
constexpr int EscapeDelayMs = 25;
constexpr int FollowUpMs = 20;

// Codes for the sequences this file teaches curses, above its own.
constexpr int FirstOwnKeyCode = 0x3000;

constexpr PcKey EscKey{27, 0};

// Lets xterm send Alt as Esc and the key; and its reset.
constexpr char MetaSendsEscape[] = "\033[?1036h";
constexpr char MetaSendsEscapeOff[] = "\033[?1036l";

// --- What the signal handlers may touch ------------------------------------

volatile std::sig_atomic_t BreakPending = 0;
volatile std::sig_atomic_t ResizePending = 0;
volatile std::sig_atomic_t SuspendPending = 0;
volatile std::sig_atomic_t EndSignal = 0;
// True while the terminal is in the program's hands and must be put back.
volatile std::sig_atomic_t TerminalTaken = 0;

int WakeFds[2] = {-1, -1};
termios ShellModes{};
char EmergencyBytes[1024];
std::size_t EmergencyLength = 0;

void WriteAll(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void Wake() {
    int saved = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(WakeFds[1], &byte, 1);
    errno = saved;
}

void EmergencyRestore() {
    if (!TerminalTaken) return;
    TerminalTaken = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
    WriteAll(EmergencyBytes, EmergencyLength);
}

void OnBreak(int) {
    BreakPending = 1;
    Wake();
}

void OnResize(int) {
    ResizePending = 1;
    Wake();
}

void OnSuspend(int) {
    SuspendPending = 1;
    Wake();
}

// A second SIGTERM or SIGHUP before the program took the first one: the
// program is not waiting for keys, so end at once.
void OnEnd(int signal) {
    if (EndSignal != 0) {
        EmergencyRestore();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    EndSignal = signal;
    Wake();
}

constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int EndSignals[] = {SIGTERM, SIGHUP};

// What handled the crash signals before (the default, or a sanitizer's
// reporter), to hand the crash on to.
struct sigaction CrashActionsBefore[std::size(CrashSignals)];

// The raise stays blocked until the handler returns, then goes to the
// handler from before.
void OnCrash(int signal) {
    EmergencyRestore();
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
        if (CrashSignals[i] == signal) sigaction(signal, &CrashActionsBefore[i], nullptr);
    std::raise(signal);
}

void Catch(int signal, void (*handler)(int), int flags, struct sigaction* before = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, before);
}

void CatchSignals() {
    Catch(SIGINT, OnBreak, SA_RESTART);
    Catch(SIGWINCH, OnResize, SA_RESTART);
    Catch(SIGCONT, OnResize, SA_RESTART);
    Catch(SIGTSTP, OnSuspend, SA_RESTART);
    for (int signal : EndSignals) Catch(signal, OnEnd, SA_RESTART);
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i)
        Catch(CrashSignals[i], OnCrash, 0, &CrashActionsBefore[i]);
}

void ReleaseSignals() {
    for (int signal : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) std::signal(signal, SIG_DFL);
    for (int signal : EndSignals) std::signal(signal, SIG_DFL);
    for (std::size_t i = 0; i < std::size(CrashSignals); ++i) sigaction(CrashSignals[i], &CrashActionsBefore[i], nullptr);
}

void DrainWakePipe() {
    char bytes[64];
    while (read(WakeFds[0], bytes, sizeof bytes) > 0) {
    }
}

// --- Terminal capabilities -------------------------------------------------

// A string capability of the terminal; null where it has none.
const char* Capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

std::string* CapturedOutput = nullptr;
int CaptureChar(int ch) {
    CapturedOutput->push_back(static_cast<char>(ch));
    return ch;
}

// A capability as the bytes to send, padding resolved.
std::string Expand(const char* capability) {
    std::string bytes;
    if (capability == nullptr) return bytes;
    CapturedOutput = &bytes;
    tputs(capability, 1, CaptureChar);
    CapturedOutput = nullptr;
    return bytes;
}

void WriteBytes(const std::string& bytes) { WriteAll(bytes.data(), bytes.size()); }

int Milliseconds(std::chrono::steady_clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// One thing read from curses: nothing, a character or a key code.
struct Input {
    enum { None, Char, Code } Kind = None;
    wint_t Value = 0;
};

class Terminal final : public ConsoleBackend {
public:
    void Start();
    void Stop();

    std::uint16_t StartMode() override { return Colours == TerminalColours::None ? ModeMono : ModeColour80; }
    void Show(const ScreenView& view) override;
    std::optional<PcKey> PollKey() override;
    WaitResult WaitKey(int timeout_ms) override;
    void Sleep(int ms) override;
    void Bell() override;
    bool TakeBreak() override;

private:
    void Enter();
    void Leave();
    void SetUpColours();
    void SetUpGlyphs();
    void LearnKeys();
    void PrepareEmergencyRestore();

    void TakeEvents();
    void Suspend();
    void Refit();
    void ShowNotice();
    void Paint();
    void DrawCell(int row, int column, std::uint8_t ch, Attr attr);
    void ShowCursorLook();
    void WaitForInput(int timeout_ms, bool keys);

    Input ReadInput();
    Input ReadFollowUp();
    std::optional<PcKey> KeyOf(Input input);
    std::optional<PcKey> ReadKey();
    std::optional<PcKey> AfterEscape();

    SCREEN* Screen = nullptr;
    bool Active = false;
    TerminalColours Colours = TerminalColours::None;
    bool Utf8 = false;
    std::array<wchar_t, 256> WideGlyphs{};
    std::array<chtype, 256> NarrowGlyphs{};
    const char* SetStyle = nullptr;    // Ss
    const char* ResetStyle = nullptr;  // Se
    std::map<int, PcKey> KeyCodes;

    // What the program showed last, and what is drawn of it.
    ScreenBuffer Latest{};
    ScreenBuffer Drawn{};
    bool DrawnValid = false;
    int CursorX = 1, CursorY = 1;
    CursorShape Shape;
    std::uint16_t Mode = ModeColour80;
    std::optional<CursorLook> ShownLook;

    bool TooSmall = false;
    std::deque<PcKey> Pending;
};

void Terminal::Start() {
    std::setlocale(LC_ALL, "");
    // Only the character set matters here; numbers keep their C form.
    std::setlocale(LC_NUMERIC, "C");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &ShellModes) != 0)
        Halt(1, {"Quillomatic needs a terminal."});
    if (pipe2(WakeFds, O_NONBLOCK | O_CLOEXEC) != 0) Halt(1, {"Quillomatic cannot watch its terminal."});
    // Before curses starts, so that it leaves these signals to us.
    CatchSignals();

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

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // Curses would otherwise put off an update while keys are waiting, and
    // the screen would lag behind while the program waits.
    typeahead(-1);
    set_escdelay(EscapeDelayMs);
    // Ctrl-S and Ctrl-Q are keys, not flow control.
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    def_prog_mode();

    SetUpColours();
    SetUpGlyphs();
    SetStyle = Capability("Ss");
    ResetStyle = SetStyle != nullptr ? Capability("Se") : nullptr;
    LearnKeys();
    PrepareEmergencyRestore();

    for (std::size_t at = 0; at < Latest.size(); at += 2) {
        Latest[at] = ' ';
        Latest[at + 1] = 0x07;
    }
    WriteAll(MetaSendsEscape, sizeof MetaSendsEscape - 1);
    TerminalTaken = 1;
    Refit();
}

void Terminal::Stop() {
    if (!Active) return;
    Leave();
    Active = false;
    delscreen(Screen);
    Screen = nullptr;
    ReleaseSignals();
}

// Hands the terminal back as the shell had it.
void Terminal::Leave() {
    TerminalTaken = 0;
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    WriteBytes(Expand(ResetStyle));
    WriteAll(MetaSendsEscapeOff, sizeof MetaSendsEscapeOff - 1);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &ShellModes);
}

// Takes the terminal again after Leave.
void Terminal::Enter() {
    reset_prog_mode();
    keypad(stdscr, TRUE);
    WriteAll(MetaSendsEscape, sizeof MetaSendsEscape - 1);
    TerminalTaken = 1;
}

void Terminal::SetUpColours() {
    Colours = TerminalColours::None;
    if (!GetEnvironment("NO_COLOR").empty() || !has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS > PairsNeeded(TerminalColours::Sixteen))
        Colours = TerminalColours::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS > PairsNeeded(TerminalColours::Eight))
        Colours = TerminalColours::Eight;
    else
        return;
    int foregrounds = Colours == TerminalColours::Sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < foregrounds; ++fg)
            if (int pair = PairNumber(fg, bg, Colours); pair > 0)
                init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
}

// In a UTF-8 locale each byte draws as its CP437 glyph; elsewhere box
// pieces use the terminal's line drawing and the rest plain ASCII.
void Terminal::SetUpGlyphs() {
    Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int byte = 0; byte < 256; ++byte) {
        auto b = static_cast<std::uint8_t>(byte);
        wchar_t glyph = static_cast<wchar_t>(Cp437Glyph(b));
        // A glyph the locale counts as other than one column would shift
        // the rest of the row.
        WideGlyphs[b] = wcwidth(glyph) == 1 ? glyph : static_cast<wchar_t>(Cp437Ascii(b));
        char line = LineDrawingOf(b);
        NarrowGlyphs[b] = line != 0 ? NCURSES_ACS(line) : static_cast<unsigned char>(Cp437Ascii(b));
    }
}

// Curses knows the keys its terminal description names; the sequences of
// the common terminals that the description lacks are taught to it.
void Terminal::LearnKeys() {
    for (const CapabilityKey& entry : CapabilityKeys()) {
        const char* bytes = Capability(entry.Capability.c_str());
        if (bytes == nullptr) continue;
        if (int code = key_defined(bytes); code > 0) KeyCodes.emplace(code, entry.Key);
    }
    int next_code = FirstOwnKeyCode;
    for (const SequenceKey& entry : KnownKeySequences()) {
        int code = key_defined(entry.Bytes.c_str());
        if (code == 0) {
            code = next_code++;
            if (define_key(entry.Bytes.c_str(), code) != OK) continue;
        }
        if (code > 0) KeyCodes.emplace(code, entry.Key);
    }
}

void Terminal::PrepareEmergencyRestore() {
    std::string bytes = Expand(ResetStyle) + Expand(Capability("cnorm")) + Expand(Capability("sgr0")) +
                        Expand(Capability("op")) + Expand(Capability("rmkx")) + Expand(Capability("rmcup")) +
                        MetaSendsEscapeOff;
    EmergencyLength = std::min(bytes.size(), sizeof EmergencyBytes);
    std::memcpy(EmergencyBytes, bytes.data(), EmergencyLength);
}

// --- Showing the cells ------------------------------------------------------

void Terminal::Show(const ScreenView& view) {
    if (!Active) return;
    Latest = *view.Cells;
    CursorX = view.CursorX;
    CursorY = view.CursorY;
    Shape = view.Shape;
    Mode = view.Mode;
    if (!TooSmall) Paint();
}

// Only the changed cells go into curses, which sends only what changed.
void Terminal::Paint() {
    for (int row = 0; row < ScreenRows; ++row)
        for (int column = 0; column < ScreenCols; ++column) {
            int at = (row * ScreenCols + column) * 2;
            if (DrawnValid && Latest[at] == Drawn[at] && Latest[at + 1] == Drawn[at + 1]) continue;
            DrawCell(row, column, Latest[at], Latest[at + 1]);
        }
    Drawn = Latest;
    DrawnValid = true;
    ShowCursorLook();
}

void Terminal::DrawCell(int row, int column, std::uint8_t ch, Attr attr) {
    CellLook look = LookOfCell(attr, Colours);
    attr_t attrs = A_NORMAL;
    if (look.Bold) attrs |= A_BOLD;
    if (look.Underline) attrs |= A_UNDERLINE;
    if (look.Reverse) attrs |= A_REVERSE;
    if (look.Blink) attrs |= A_BLINK;
    short pair = look.Fg < 0 ? 0 : static_cast<short>(PairNumber(look.Fg, look.Bg, Colours));
    if (Utf8) {
        wchar_t glyph[2] = {look.Blank ? L' ' : WideGlyphs[ch], L'\0'};
        cchar_t cell;
        setcchar(&cell, glyph, attrs, pair, nullptr);
        // The bottom right cell is drawn even though curses reports that
        // the cursor cannot move on from it.
        mvwadd_wch(stdscr, row, column, &cell);
    } else {
        chtype glyph = look.Blank ? ' ' : NarrowGlyphs[ch];
        mvwaddch(stdscr, row, column, glyph | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void Terminal::ShowCursorLook() {
    CursorLook look = LookOfCursor(Shape, Mode);
    bool changed = ShownLook != look;
    if (changed) {
        // Some terminals' very visible cursor does not show a hidden one.
        curs_set(look == CursorLook::Hidden ? 0 : 1);
        if (SetStyle == nullptr && look == CursorLook::Block) curs_set(CursorVisibility(look));
    }
    wmove(stdscr, CursorY - 1, CursorX - 1);
    wnoutrefresh(stdscr);
    doupdate();
    if (changed && SetStyle != nullptr && look != CursorLook::Hidden)
        WriteBytes(Expand(tiparm(SetStyle, CursorStyle(look))));
    ShownLook = look;
}

void Terminal::ShowNotice() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    std::string size = "this one is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    mvwaddstr(stdscr, 0, 0, "Quillomatic needs a terminal of at least 80x25;");
    mvwaddstr(stdscr, 1, 0, size.c_str());
    curs_set(0);
    ShownLook.reset();
    wnoutrefresh(stdscr);
    doupdate();
}

// After a resize or a resume: the size again, and everything drawn anew.
void Terminal::Refit() {
    ResizePending = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resize_term(size.ws_row, size.ws_col);
    TooSmall = LINES < ScreenRows || COLS < ScreenCols;
    clearok(curscr, TRUE);
    if (TooSmall) {
        ShowNotice();
        return;
    }
    werase(stdscr);
    DrawnValid = false;
    ShownLook.reset();
    Paint();
}

void Terminal::Suspend() {
    SuspendPending = 0;
    Leave();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // Here again after SIGCONT.
    Catch(SIGTSTP, OnSuspend, SA_RESTART);
    Enter();
    Refit();
}

void Terminal::Bell() { beep(); }

// --- Events and keys ------------------------------------------------------

void Terminal::TakeEvents() {
    DrainWakePipe();
    if (EndSignal != 0) Halt(128 + EndSignal);
    if (SuspendPending) Suspend();
    if (ResizePending) Refit();
}

bool Terminal::TakeBreak() {
    bool taken = BreakPending != 0;
    BreakPending = 0;
    return taken;
}

// Sleeps until a signal arrives, a key if keys are wanted, or the time is
// up (negative: no limit).
void Terminal::WaitForInput(int timeout_ms, bool keys) {
    pollfd fds[2] = {{WakeFds[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, keys ? 2 : 1, timeout_ms) <= 0) return;
    // A closed terminal stays readable for ever (and polls as readable as
    // well when it is not the controlling one); treat it as a hangup.
    if (keys && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) EndSignal = SIGHUP;
}

std::optional<PcKey> Terminal::PollKey() {
    TakeEvents();
    if (!Pending.empty()) {
        PcKey key = Pending.front();
        Pending.pop_front();
        return key;
    }
    if (TooSmall) return std::nullopt;
    return ReadKey();
}

WaitResult Terminal::WaitKey(int timeout_ms) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        TakeEvents();
        if (BreakPending) return WaitResult::Break;
        if (!Pending.empty()) return WaitResult::Key;
        if (!TooSmall) {
            // In front of a key the Esc handling may have queued behind it.
            if (std::optional<PcKey> key = ReadKey()) {
                Pending.push_front(*key);
                return WaitResult::Key;
            }
        }
        int left = -1;
        if (timeout_ms >= 0) {
            left = timeout_ms - Milliseconds(std::chrono::steady_clock::now() - start);
            if (left <= 0) return WaitResult::TimedOut;
        }
        WaitForInput(left, !TooSmall);
    }
}

void Terminal::Sleep(int ms) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        TakeEvents();
        if (BreakPending) return;
        int left = ms - Milliseconds(std::chrono::steady_clock::now() - start);
        if (left <= 0) return;
        WaitForInput(left, false);
    }
}

Input Terminal::ReadInput() {
    wint_t value = 0;
    switch (wget_wch(stdscr, &value)) {
    case OK: return {Input::Char, value};
    case KEY_CODE_YES: return {Input::Code, value};
    default: return {};
    }
}

Input Terminal::ReadFollowUp() {
    Input input = ReadInput();
    if (input.Kind != Input::None) return input;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, FollowUpMs) <= 0) return {};
    return ReadInput();
}

std::optional<PcKey> Terminal::KeyOf(Input input) {
    switch (input.Kind) {
    case Input::None: return std::nullopt;
    case Input::Char: return TypedKey(static_cast<char32_t>(input.Value));
    case Input::Code:
        if (input.Value == KEY_RESIZE) {
            ResizePending = 1;
            return std::nullopt;
        }
        if (auto found = KeyCodes.find(static_cast<int>(input.Value)); found != KeyCodes.end()) return found->second;
        return std::nullopt;
    }
    return std::nullopt;
}

// The next key, skipping what stands for none; none when nothing waits.
std::optional<PcKey> Terminal::ReadKey() {
    for (;;) {
        Input input = ReadInput();
        if (input.Kind == Input::None) return std::nullopt;
        if (input.Kind == Input::Char && input.Value == 27) return AfterEscape();
        if (std::optional<PcKey> key = KeyOf(input)) return key;
    }
}

// Esc alone, Alt with a key, or the start of a sequence curses does not
// know, which is dropped whole rather than typed as characters.
std::optional<PcKey> Terminal::AfterEscape() {
    Input next = ReadFollowUp();
    if (next.Kind == Input::None) return EscKey;
    if (next.Kind == Input::Code) {
        std::optional<PcKey> key = KeyOf(next);
        if (key) {
            if (std::optional<PcKey> alt = AltOf(*key)) return alt;
            Pending.push_back(*key);
        }
        return EscKey;
    }
    if (next.Value == '[' || next.Value == 'O') {
        Input rest = ReadFollowUp();
        if (rest.Kind == Input::None) return AltKey(next.Value);
        // ESC O takes one byte; ESC [ runs to its final byte.
        while (next.Value == '[' && rest.Kind == Input::Char && !(rest.Value >= 0x40 && rest.Value <= 0x7E))
            rest = ReadFollowUp();
        return ReadKey();
    }
    if (std::optional<PcKey> alt = AltKey(next.Value)) return alt;
    if (std::optional<PcKey> key = KeyOf(next)) Pending.push_back(*key);
    return EscKey;
}

Terminal TheTerminal;

}  // namespace

ConsoleBackend& StartTerminal() {
    TheTerminal.Start();
    return TheTerminal;
}

}  // namespace quill
