#include "app/status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/shell_output.h"
#include "bbs/dos_path.h"

namespace quill {

namespace {

const char* const StatusFileName = "USERON.BBS";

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

}  // namespace

std::optional<StatusFile> ReadStatusFile() {
    BbsPath path = FindBbsFile("", StatusFileName);
    if (!path.Ok()) {
        // Unset, RA would name the root directory: never looked at here.
        bool unset = path.Problem == FileProblem::RaNotSet;
        ReportProblem("cannot find " + (unset ? std::string(StatusFileName) : path.Named) + ": " +
                      PathProblemText(path) + (unset ? "; set it to the BBS's home directory" : ""));
        return std::nullopt;
    }
    ReadResult read = ReadWholeFile(path.Path);
    if (!read.Problem.empty()) {
        ReportProblem("cannot read " + Shown(path) + ": " + read.Problem);
        return std::nullopt;
    }
    return StatusFile{DecodeUserOnFile(read.Bytes), Shown(path)};
}

}  // namespace quill
