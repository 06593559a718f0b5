#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

#include "runtime/files.h"

namespace quill {

namespace {

// What the handlers may touch: flags, the pipe and fixed storage. Globals,
// as a signal handler reaches nothing else.
volatile std::sig_atomic_t ResizeFlag = 0;
volatile std::sig_atomic_t SuspendFlag = 0;
volatile std::sig_atomic_t BreakFlag = 0;
// Set with the first Ctrl-C and kept: the run ends at the next console
// operation, and no write on the way there may wait for ever on a
// terminal that does not read.
volatile std::sig_atomic_t BreakCame = 0;
bool BreakStalled = false;
volatile std::sig_atomic_t EndFlag = 0;
volatile std::sig_atomic_t TerminalTaken = 0;

int WakeFds[2] = {-1, -1};
termios ShellModes{};
// Two copies of the restore, so that a handler never reads one being
// prepared: it reads the one the index names.
struct RestoreBytes {
    char Bytes[1024];
    std::size_t Length = 0;
};
RestoreBytes Emergency[2];
volatile std::sig_atomic_t EmergencyIndex = 0;

void Wake() {
    int saved = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(WakeFds[1], &byte, 1);
    errno = saved;
}

void EmergencyRestore() {
    if (!TerminalTaken) return;
    TerminalTaken = 0;
    // At once: a drain would wait for a terminal that may never read.
    tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
    // Keys typed and never read would go to the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    const RestoreBytes& restore = Emergency[EmergencyIndex];
    WriteBounded(std::string_view(restore.Bytes, restore.Length), RestoreBoundMs);
}

void OnBreak(int) {
    BreakFlag = 1;
    BreakCame = 1;
    Wake();
}

void OnResize(int) {
    ResizeFlag = 1;
    Wake();
}

void OnSuspend(int) {
    SuspendFlag = 1;
    Wake();
}

// A second end signal before the program took the first one: the program
// is not waiting for keys, so end at once.
void OnEnd(int signal) {
    if (EndFlag != 0) {
        EmergencyRestore();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    EndFlag = signal;
    Wake();
}

void OnCrash(int signal);

// What each kind of signal does to the run.
enum class Kind { Break, Resize, Suspend, End, Crash, Ignore };

struct KindAction {
    Kind What;
    void (*Handler)(int);
    // The end signals and Ctrl-C restart nothing: a write blocked on a
    // stalled terminal must come back for the run to end. A crash handler
    // runs once, its raise blocked until it returns.
    int Flags;
};

// Not constexpr: SIG_IGN is a cast.
const KindAction Actions[] = {
    {Kind::Break, OnBreak, 0},  {Kind::Resize, OnResize, SA_RESTART}, {Kind::Suspend, OnSuspend, SA_RESTART},
    {Kind::End, OnEnd, 0},      {Kind::Crash, OnCrash, 0},            {Kind::Ignore, SIG_IGN, 0},
};

struct CaughtSignal {
    int Signal;
    Kind What;
};

// Every signal whose default ends the process, and those the terminal
// acts on; the real-time signals, which end it too, are caught as End.
constexpr CaughtSignal Caught[] = {
    {SIGINT, Kind::Break},      {SIGWINCH, Kind::Resize},  {SIGCONT, Kind::Resize},  {SIGTSTP, Kind::Suspend},
    {SIGTERM, Kind::End},       {SIGHUP, Kind::End},       {SIGUSR1, Kind::End},     {SIGUSR2, Kind::End},
    {SIGALRM, Kind::End},       {SIGVTALRM, Kind::End},    {SIGPROF, Kind::End},     {SIGIO, Kind::End},
    {SIGPWR, Kind::End},        {SIGSTKFLT, Kind::End},    {SIGSEGV, Kind::Crash},   {SIGBUS, Kind::Crash},
    {SIGFPE, Kind::Crash},      {SIGILL, Kind::Crash},     {SIGABRT, Kind::Crash},   {SIGQUIT, Kind::Crash},
    {SIGTRAP, Kind::Crash},     {SIGSYS, Kind::Crash},     {SIGXCPU, Kind::Crash},   {SIGPIPE, Kind::Ignore},
    {SIGXFSZ, Kind::Ignore},
};

// What handled each signal before (the default, the caller's own, or a
// sanitizer's reporter), by signal number.
struct sigaction ActionsBefore[NSIG];
bool Catching = false;

const KindAction& ActionOf(Kind kind) {
    return *std::find_if(std::begin(Actions), std::end(Actions), [kind](const KindAction& a) { return a.What == kind; });
}

void Catch(int signal, Kind kind, struct sigaction* before) {
    const KindAction& what = ActionOf(kind);
    struct sigaction action {};
    action.sa_handler = what.Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = what.Flags;
    sigaction(signal, &action, before);
}

// Calls f(signal, kind) for every signal caught.
template <typename F>
void ForEachCaught(F f) {
    for (const CaughtSignal& caught : Caught) f(caught.Signal, caught.What);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) f(signal, Kind::End);
}

// The crash goes on to the handler from before.
void OnCrash(int signal) {
    EmergencyRestore();
    // A send cut off in the middle leaves no half-written file behind.
    RemovePendingTemporary();
    sigaction(signal, &ActionsBefore[signal], nullptr);
    std::raise(signal);
}

// A flag's value, and the flag cleared.
bool Take(volatile std::sig_atomic_t& flag) {
    bool taken = flag != 0;
    flag = 0;
    return taken;
}

int MsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace

bool WriteOut(std::string_view bytes) {
    while (!bytes.empty()) {
        if (EndFlag != 0) return false;
        // The "^C" and the last screen still show on a terminal that reads;
        // one that did not take them gets nothing more.
        if (BreakCame != 0) {
            if (!BreakStalled && !WriteBounded(bytes, RestoreBoundMs)) BreakStalled = true;
            return !BreakStalled;
        }
        ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool WriteBounded(std::string_view bytes, int bound_ms, int fd) {
    int saved_errno = errno;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int flags = fcntl(fd, F_GETFL);
    bool set = flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        int left = bound_ms - MsSince(start);
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) break;
        pollfd out{fd, POLLOUT, 0};
        poll(&out, 1, left);
    }
    if (set) fcntl(fd, F_SETFL, flags);
    errno = saved_errno;
    return bytes.empty();
}

bool OpenWakePipe() {
    if (WakeFds[0] >= 0) return true;
    return pipe2(WakeFds, O_NONBLOCK | O_CLOEXEC) == 0;
}

int WakeFd() { return WakeFds[0]; }

void DrainWakePipe() {
    char bytes[64];
    while (read(WakeFds[0], bytes, sizeof bytes) > 0) {
    }
}

void CatchSignals() {
    if (Catching) return;
    ForEachCaught([](int signal, Kind kind) { Catch(signal, kind, &ActionsBefore[signal]); });
    Catching = true;
}

void ReleaseSignals() {
    if (!Catching) return;
    ForEachCaught([](int signal, Kind) { sigaction(signal, &ActionsBefore[signal], nullptr); });
    Catching = false;
}

void PrepareEmergencyRestore(const termios& shell_modes, std::string_view bytes) {
    ShellModes = shell_modes;
    RestoreBytes& next = Emergency[1 - EmergencyIndex];
    next.Length = std::min(bytes.size(), sizeof next.Bytes);
    std::memcpy(next.Bytes, bytes.data(), next.Length);
    EmergencyIndex = 1 - EmergencyIndex;
}

void SetTerminalTaken(bool taken) { TerminalTaken = taken ? 1 : 0; }

bool TakeResize() { return Take(ResizeFlag); }

void RequestResize() { ResizeFlag = 1; }

bool TakeSuspend() { return Take(SuspendFlag); }

bool BreakPending() { return BreakFlag != 0; }

bool TakeBreak() { return Take(BreakFlag); }

int EndSignal() { return EndFlag; }

void RequestEnd(int signal) { EndFlag = signal; }

void StopForSuspend() {
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // Here again after SIGCONT.
    Catch(SIGTSTP, Kind::Suspend, nullptr);
}

}  // namespace quill
