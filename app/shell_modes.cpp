#include "app/shell_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/exit_status.h"
#include "app/node_list.h"
#include "app/send_command.h"
#include "app/shell_output.h"
#include "runtime/dos_path.h"

namespace quill {

namespace {

const char* const StatusFileName = "USERON.BBS";

int Help(const CommandLine&) { return PrintOut(UsageText()) ? ExitStatus::Success : ExitStatus::BbsFile; }

int Version(const CommandLine&) { return PrintOut(VersionText()) ? ExitStatus::Success : ExitStatus::BbsFile; }

// The file as the sysop knows it and, where that differs, where it lies.
std::string Shown(const BbsPath& path) {
    if (path.Path.empty() || path.Path == path.Named) return path.Named;
    return path.Named + " (" + path.Path + ")";
}

struct ReadResult {
    std::string Bytes;
    std::string Problem;  // why the file could not be read; empty when it was
};

// The whole file at once: the BBS rewrites records meanwhile, and each
// record is read in one piece with the rest. Only a regular file: a FIFO
// or a device in its place would block or never end.
ReadResult ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {{}, std::strerror(errno)};
    ReadResult result;
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        result.Problem = std::strerror(errno);
    } else if (S_ISDIR(file.st_mode)) {
        result.Problem = std::strerror(EISDIR);
    } else if (!S_ISREG(file.st_mode)) {
        result.Problem = "not a regular file";
    }
    char buffer[1 << 16];
    while (result.Problem.empty()) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result.Problem = std::strerror(errno);
        if (got <= 0) break;
        result.Bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

int List(const CommandLine& line) {
    BbsPath path = FindBbsFile("", StatusFileName);
    if (!path.Ok()) {
        // Unset, RA would name the root directory: never looked at here.
        bool unset = path.Problem == PathProblem::RaNotSet;
        ReportProblem("cannot find " + (unset ? std::string(StatusFileName) : path.Named) + ": " +
                      PathProblemText(path) + (unset ? "; set it to the BBS's home directory" : ""));
        return ExitStatus::BbsFile;
    }
    ReadResult read = ReadWholeFile(path.Path);
    if (!read.Problem.empty()) {
        ReportProblem("cannot read " + Shown(path) + ": " + read.Problem);
        return ExitStatus::BbsFile;
    }
    UserOnRecords records = DecodeUserOnFile(read.Bytes);
    if (!PrintOut(line.Json ? NodeListJson(records.Nodes) : NodeListText(records.Nodes))) return ExitStatus::BbsFile;
    if (records.LeftOver == 0) return ExitStatus::Success;
    ReportProblem(Shown(path) + ": the last " + std::to_string(records.LeftOver) +
                  " bytes are not a whole record of " + std::to_string(NodeRecordSize) + " and are left out");
    return ExitStatus::BbsFile;
}

struct ShellMode {
    Mode Of;
    int (*Run)(const CommandLine&);
};

constexpr std::array<ShellMode, 4> ShellModes = {{
    {Mode::Help, Help},
    {Mode::Version, Version},
    {Mode::List, List},
    {Mode::Send, SendFromShell},
}};

}  // namespace

bool IsShellMode(Mode mode) {
    for (const ShellMode& shell : ShellModes)
        if (shell.Of == mode) return true;
    return false;
}

int RunShellMode(const CommandLine& line) {
    for (const ShellMode& shell : ShellModes)
        if (shell.Of == line.Run) return shell.Run(line);
    // Not reached when the caller asked IsShellMode about the same mode first.
    return ExitStatus::Usage;
}

}  // namespace quill
