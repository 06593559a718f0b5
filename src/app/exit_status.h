// The exit codes of the command-line modes (--help, --version, --list,
// --send, --serve) and the one the full screen ends with when it has no terminal.
// The full screen's other codes are those of app/terminal_run.h.
#pragma once

#include <sysexits.h>

#include <array>

namespace quill {

namespace ExitStatus {
inline constexpr int Success = 0;
// USERON.BBS or CONFIG.RA missing, unreadable or cut short; RA unset; the
// file --send was given cannot be read; a configuration file's line that
// cannot be used; a problem --check found.
inline constexpr int BbsFile = 1;
inline constexpr int Usage = 2;
inline constexpr int DeliveryFailed = 3;
// --serve: the address cannot be listened on, or the token cannot be had;
// --sign-in: the board's store cannot keep the link.
inline constexpr int ServeFailed = 4;
// Standard input or output is not a terminal: as sysexits.h names a
// service that cannot be had, beside the 70 of an internal error.
inline constexpr int NoTerminal = EX_UNAVAILABLE;
}  // namespace ExitStatus

struct ExitStatusEntry {
    int Code;
    const char* Meaning;
};

// What --help says of each code; the man page and the README say the same.
inline constexpr std::array<ExitStatusEntry, 6> CommandLineExitStatus = {{
    {ExitStatus::Success, "success"},
    {ExitStatus::BbsFile, "a BBS file or the file to send cannot be read, or a setting is bad"},
    {ExitStatus::Usage, "bad usage: an unknown option or a wrong argument"},
    {ExitStatus::DeliveryFailed, "--send: a message could not be delivered to every node"},
    {ExitStatus::ServeFailed, "--serve: cannot listen there, or no token; --sign-in: no store"},
    {ExitStatus::NoTerminal, "the full screen was started without a terminal"},
}};

}  // namespace quill
