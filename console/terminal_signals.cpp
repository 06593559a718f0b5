/*
 * Ordinary signals leave a flag and a byte in a pipe for the main program to collect, while a
 * crash puts the terminal back inside its handler and passes the signal on. The pipe has to be
 * open before CatchSignals, as Wake writes to it. PrepareEmergencyRestore comes before
 * SetTerminalTaken(true), since from then on a handler may use the stored modes and bytes.
 */
#include "console/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace quill {

namespace {

// What the handlers may touch: flags, the pipe and fixed storage. Globals,
// as a signal handler reaches nothing else.
volatile std::sig_atomic_t ResizeFlag = 0;
volatile std::sig_atomic_t SuspendFlag = 0;
volatile std::sig_atomic_t BreakFlag = 0;
volatile std::sig_atomic_t EndFlag = 0;
volatile std::sig_atomic_t TerminalTaken = 0;

int WakeFds[2] = {-1, -1};
termios ShellModes{};
char EmergencyBytes[1024];
std::size_t EmergencyLength = 0;

// The interrupted code may be about to read errno, so it is put back. The pipe does not block:
// when it is full the byte is dropped, and those already there still wake the wait.
void Wake() {
    int saved = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(WakeFds[1], &byte, 1);
    errno = saved;
}

// Clearing the flag first keeps a crash during the restore from starting it again.
void EmergencyRestore() {
    if (!TerminalTaken) return;
    TerminalTaken = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
    WriteRaw(std::string_view(EmergencyBytes, EmergencyLength));
}

void OnBreak(int) {
    BreakFlag = 1;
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

// A second SIGTERM or SIGHUP before the program took the first one: the
// program is not waiting for keys, so end at once.
void OnEnd(int signal) {
    if (EndFlag != 0) {
        EmergencyRestore();
        // The signal stays blocked while its handler runs, so the raise takes effect on return,
        // with the default action now in place.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    EndFlag = signal;
    Wake();
}

void OnCrash(int signal);

struct CaughtSignal {
    int Signal;
    void (*Handler)(int);
    int Flags;
};

// A crash handler runs once, its raise blocked until it returns.
constexpr CaughtSignal Caught[] = {
    {SIGINT, OnBreak, SA_RESTART},   {SIGWINCH, OnResize, SA_RESTART}, {SIGCONT, OnResize, SA_RESTART},
    {SIGTSTP, OnSuspend, SA_RESTART}, {SIGTERM, OnEnd, SA_RESTART},     {SIGHUP, OnEnd, SA_RESTART},
    {SIGSEGV, OnCrash, 0},           {SIGBUS, OnCrash, 0},             {SIGFPE, OnCrash, 0},
    {SIGILL, OnCrash, 0},            {SIGABRT, OnCrash, 0},            {SIGQUIT, OnCrash, 0},
    {SIGTRAP, OnCrash, 0},           {SIGSYS, OnCrash, 0},
};

// What handled each signal before (the default, the caller's own, or a
// sanitizer's reporter).
struct sigaction ActionsBefore[std::size(Caught)];
// Keeps a second CatchSignals from storing our own handlers as the earlier ones, which would send
// OnCrash back to itself.
bool Catching = false;

// A signal not in the table gives the table's size, which callers must not use as an index.
std::size_t IndexOf(int signal) {
    for (std::size_t i = 0; i < std::size(Caught); ++i)
        if (Caught[i].Signal == signal) return i;
    return std::size(Caught);
}

void Catch(const CaughtSignal& caught, struct sigaction* before) {
    struct sigaction action {};
    action.sa_handler = caught.Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = caught.Flags;
    sigaction(caught.Signal, &action, before);
}

// The crash goes on to the handler from before.
void OnCrash(int signal) {
    // The terminal comes back first, so that whatever the earlier handler prints lands on a usable
    // screen.
    EmergencyRestore();
    if (std::size_t i = IndexOf(signal); i < std::size(Caught)) sigaction(signal, &ActionsBefore[i], nullptr);
    std::raise(signal);
}

}  // namespace

// A write may take only part of the bytes, so the rest is sent again. An interrupted write is
// retried; any other failure drops what is left.
void WriteRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool OpenWakePipe() {
    if (WakeFds[0] >= 0) return true;
    return pipe2(WakeFds, O_NONBLOCK | O_CLOEXEC) == 0;
}

int WakeFd() { return WakeFds[0]; }

// Relies on O_NONBLOCK: the read fails once the pipe is empty instead of waiting. Drain before
// taking the flags, or a signal arriving in between loses its wake-up while its flag is still set.
void DrainWakePipe() {
    char bytes[64];
    while (read(WakeFds[0], bytes, sizeof bytes) > 0) {
    }
}

void CatchSignals() {
    if (Catching) return;
    for (std::size_t i = 0; i < std::size(Caught); ++i) Catch(Caught[i], &ActionsBefore[i]);
    Catching = true;
}

void ReleaseSignals() {
    if (!Catching) return;
    for (std::size_t i = 0; i < std::size(Caught); ++i) sigaction(Caught[i].Signal, &ActionsBefore[i], nullptr);
    Catching = false;
}

// Bytes beyond the fixed storage are cut off: of 1500, the first 1024 are kept. Call it while the
// terminal is not marked taken, or a handler could find the copy half made.
void PrepareEmergencyRestore(const termios& shell_modes, std::string_view bytes) {
    ShellModes = shell_modes;
    EmergencyLength = std::min(bytes.size(), sizeof EmergencyBytes);
    std::memcpy(EmergencyBytes, bytes.data(), EmergencyLength);
}

void SetTerminalTaken(bool taken) { TerminalTaken = taken ? 1 : 0; }

// Several resizes since the last call count as one.
bool TakeResize() {
    bool taken = ResizeFlag != 0;
    ResizeFlag = 0;
    return taken;
}

void RequestResize() { ResizeFlag = 1; }

bool TakeSuspend() {
    bool taken = SuspendFlag != 0;
    SuspendFlag = 0;
    return taken;
}

bool BreakPending() { return BreakFlag != 0; }

bool TakeBreak() {
    bool taken = BreakFlag != 0;
    BreakFlag = 0;
    return taken;
}

int EndSignal() { return EndFlag; }

// A nonzero signal set here also makes the next SIGTERM or SIGHUP end the process at once, through
// OnEnd.
void RequestEnd(int signal) { EndFlag = signal; }

// Our own handler would only set a flag, so the default action is needed to stop. Catching again
// passes null, which leaves the action saved by CatchSignals untouched for ReleaseSignals.
void StopForSuspend() {
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // Here again after SIGCONT.
    Catch(Caught[IndexOf(SIGTSTP)], nullptr);
}

}  // namespace quill
