// The real terminal's signals, its wake-up pipe and its emergency restore;
// nothing here knows curses.
//
// Signals only set flags and write a byte to a pipe; the terminal's wait
// for keys sleeps in poll(2) on the keyboard and that pipe, and acts on the
// flags: a resize or a resume repaints, Ctrl-Z suspends, SIGTERM and SIGHUP
// end the run. Crash signals cannot wait for that: their handler puts the
// terminal back with bytes prepared in advance and a direct write(2), then
// hands the signal on to whatever handled it before.
#pragma once

#include <termios.h>

#include <string_view>

namespace quill {

// Writes straight to the terminal, past curses; safe in a handler.
void WriteRaw(std::string_view bytes);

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
// may not allocate.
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
// The signal that asks the run to end (SIGTERM, SIGHUP), 0 while none.
int EndSignal();
void RequestEnd(int signal);

// Stops the process as Ctrl-Z does, its own handler out of the way, and
// catches Ctrl-Z again once it resumes.
void StopForSuspend();

}  // namespace quill
