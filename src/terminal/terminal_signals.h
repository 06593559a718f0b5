// The real terminal's signals, its wake-up pipe, its emergency restore and
// the writes that a signal may cut short; nothing here knows curses.
//
// Signals only set flags and write a byte to a pipe; the terminal's wait
// for keys sleeps in poll(2) on the keyboard and that pipe, and acts on the
// flags: a resize or a resume repaints, Ctrl-Z suspends, and a signal whose
// default ends a process (SIGTERM, SIGHUP, SIGUSR1, SIGALRM ...) ends the
// run. Crash signals, and those whose default dumps core, cannot wait for
// that: their handler puts the terminal back with bytes prepared in
// advance and writes that never block, then hands the signal on to
// whatever handled it before. SIGPIPE and SIGXFSZ are ignored: the write
// they stand for fails instead, and its caller says so.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace quill {

// Writes all of bytes to the terminal, waiting while it is slow; gives up
// once a signal has asked the run to end, and waits no longer than a
// restore once Ctrl-C has, so that a terminal nobody reads cannot hold
// the run. False when not all was written.
bool WriteOut(std::string_view bytes);
// Writes what the terminal (or fd) takes within bound_ms and never blocks
// (the descriptor's flags, shared with the shell, are put back); safe in a
// handler. False when it took less than all.
bool WriteBounded(std::string_view bytes, int bound_ms, int fd = STDOUT_FILENO);

// How long a restore may wait for a slow terminal.
inline constexpr int RestoreBoundMs = 250;

// The pipe the handlers wake the wait with; false when it cannot be made.
bool OpenWakePipe();
// Its end to poll for reading.
int WakeFd();
void DrainWakePipe();

// Installs the handlers, keeping the ones found; ReleaseSignals puts those
// back, whatever they were.
void CatchSignals();
void ReleaseSignals();

// What a crash or a second end signal restores: the shell's line modes and
// the bytes that hand the screen back. Kept in fixed storage, as a handler
// may not allocate; it may be prepared again at any time (the bytes name
// the bottom row, which a resize moves).
void PrepareEmergencyRestore(const termios& shell_modes, std::string_view bytes);
// While true, a crash restores the terminal first.
void SetTerminalTaken(bool taken);

// The flags the handlers set, each cleared as it is taken.
bool TakeResize();
// Curses reports a resize of its own (KEY_RESIZE).
void RequestResize();
bool TakeSuspend();
bool BreakPending();
bool TakeBreak();
// The signal that asks the run to end, 0 while none.
int EndSignal();
void RequestEnd(int signal);

// Stops the process as Ctrl-Z does, its own handler out of the way, and
// catches Ctrl-Z again once it resumes.
void StopForSuspend();

}  // namespace quill
