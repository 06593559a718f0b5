#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "runtime/paths.h"

namespace quill {

int DosErrorFromErrno(int error, IoDirection direction) {
    switch (error) {
    case ENOENT: return DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosError::PathNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return DosError::AccessDenied;
    case EBADF: return DosError::FileNotOpen;
    default: return direction == IoDirection::Reading ? DosError::ReadError : DosError::WriteError;
    }
}

const char* DosErrorName(int code) {
    switch (code) {
    case DosError::FileNotFound: return "file not found";
    case DosError::PathNotFound: return "path not found";
    case DosError::TooManyOpenFiles: return "too many open files";
    case DosError::AccessDenied: return "access denied";
    case DosError::ReadError: return "read error";
    case DosError::WriteError: return "write error";
    case DosError::FileNotOpen: return "file not open";
    default: return "I/O error";
    }
}

namespace {
// DOS tells a missing file from a missing directory; ENOENT covers both.
int OpenErrorCode(const std::string& path, int error) {
    if (error != ENOENT) return DosErrorFromErrno(error, IoDirection::Reading);
    struct stat info {};
    const std::string dir = SplitPath(path).Directory;
    if (::stat(dir.c_str(), &info) < 0 || !S_ISDIR(info.st_mode)) return DosError::PathNotFound;
    return DosError::FileNotFound;
}
// Read-only and without a lock: the BBS has its files open meanwhile.
// Only a plain file is read: a directory, a FIFO or a device (/dev/zero
// never ends a line) is refused, and the open does not wait on a FIFO.
int OpenForReading(const std::string& path, int& fd_out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return OpenErrorCode(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return DosError::AccessDenied;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_out = fd;
    return DosError::None;
}
}  // namespace

void HaltOnIoError(int code, std::string_view path) {
    std::string line = "quillomatic: I/O error " + std::to_string(code) + " (" + DosErrorName(code) + ")";
    if (!path.empty()) line += " on " + std::string(path);
    Halt(code, {line});
}

int OpenRecordFile(RecordFile& file, std::string_view path, std::size_t record_size) {
    file.Path = std::string(path);
    file.RecordSize = record_size;
    return OpenForReading(file.Path, file.Fd);
}

void SeekRecord(RecordFile& file, std::uint32_t record) {
    if (file.Fd < 0) HaltOnIoError(DosError::FileNotOpen, file.Path);
    off_t at = static_cast<off_t>(record) * static_cast<off_t>(file.RecordSize);
    if (::lseek(file.Fd, at, SEEK_SET) < 0) HaltOnIoError(DosErrorFromErrno(errno, IoDirection::Reading), file.Path);
}

void ReadRecord(RecordFile& file, std::uint8_t* record) {
    if (int code = TryReadRecord(file, record); code != DosError::None) HaltOnIoError(code, file.Path);
}

int TryReadRecord(RecordFile& file, std::uint8_t* record) {
    if (file.Fd < 0) return DosError::FileNotOpen;
    std::size_t got = 0;
    while (got < file.RecordSize) {
        ssize_t n = ::read(file.Fd, record + got, file.RecordSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno, IoDirection::Reading);
        if (n == 0) return DosError::ReadError;
        got += static_cast<std::size_t>(n);
    }
    return DosError::None;
}

int ReadWholeRecords(RecordFile& file, std::string& bytes) {
    bytes.clear();
    if (file.Fd < 0) return DosError::FileNotOpen;
    struct stat info {};
    if (::fstat(file.Fd, &info) < 0) return DosErrorFromErrno(errno, IoDirection::Reading);
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(file.Fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return DosErrorFromErrno(errno, IoDirection::Reading);
        }
        if (n == 0) break;  // shrunk since the size was taken
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(file.RecordSize == 0 ? 0 : got - got % file.RecordSize);
    return DosError::None;
}

int TryRecordFileSize(RecordFile& file, std::uint64_t& size) {
    if (file.Fd < 0) return DosError::FileNotOpen;
    struct stat info {};
    if (::fstat(file.Fd, &info) < 0) return DosErrorFromErrno(errno, IoDirection::Reading);
    size = static_cast<std::uint64_t>(info.st_size);
    return DosError::None;
}

void CloseRecordFile(RecordFile& file) {
    if (int code = TryCloseRecordFile(file); code != DosError::None) HaltOnIoError(code, file.Path);
}

int TryCloseRecordFile(RecordFile& file) {
    if (file.Fd < 0) return DosError::FileNotOpen;
    int fd = file.Fd;
    file.Fd = -1;
    return ::close(fd) < 0 ? DosErrorFromErrno(errno, IoDirection::Reading) : DosError::None;
}

namespace {
void StartReading(TextInFile& file, std::string_view path) {
    file.Path = std::string(path);
    file.Pos = file.Filled = 0;
    file.AtEnd = false;
    file.Error = 0;
    file.Skipped = 0;
    file.Cut = false;
    if (!file.Buffer) file.Buffer = std::make_unique<unsigned char[]>(TextBlockSize);
}
}  // namespace

int OpenTextIn(TextInFile& file, std::string_view path) {
    StartReading(file, path);
    int code = OpenForReading(file.Path, file.Fd);
    if (code != DosError::None) file.Buffer.reset();
    return code;
}

void OpenTextInDescriptor(TextInFile& file, int fd, std::string_view name) {
    StartReading(file, name);
    file.Fd = fd;
}

namespace {
constexpr unsigned char EndOfFileByte = 0x1A;

// The next block; false at the end, after a failure (which sets Error) or
// when the reading is to stop.
bool Fill(TextInFile& file) {
    if (file.AtEnd) return false;
    if (file.KeepReading && !file.KeepReading()) {
        file.Cut = file.AtEnd = true;
        return false;
    }
    ssize_t n;
    do n = ::read(file.Fd, file.Buffer.get(), TextBlockSize);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) file.Error = DosErrorFromErrno(errno, IoDirection::Reading);
        file.AtEnd = true;
        return false;
    }
    file.Pos = 0;
    file.Filled = static_cast<std::size_t>(n);
    return true;
}

// The first CR, LF or 1Ah of the bytes, or none.
const unsigned char* LineStop(const unsigned char* bytes, std::size_t count) {
    const unsigned char* stop = nullptr;
    constexpr unsigned char Ends[] = {'\r', '\n', EndOfFileByte};
    for (unsigned char end : Ends) {
        const std::size_t within = stop ? static_cast<std::size_t>(stop - bytes) : count;
        if (const void* found = std::memchr(bytes, end, within)) stop = static_cast<const unsigned char*>(found);
    }
    return stop;
}
}  // namespace

bool ReadRawLine(TextInFile& file, std::string& line, std::size_t keep, bool& cut) {
    line.clear();
    cut = false;
    if (file.Fd < 0) {
        file.Error = DosError::FileNotOpen;
        return false;
    }
    bool any = false;
    for (;;) {
        if (file.Pos == file.Filled && !Fill(file)) break;
        const unsigned char* from = file.Buffer.get() + file.Pos;
        const std::size_t left = file.Filled - file.Pos;
        const unsigned char* stop = LineStop(from, left);
        const std::size_t length = stop ? static_cast<std::size_t>(stop - from) : left;
        const std::size_t kept = std::min(length, keep - std::min(keep, line.size()));
        line.append(reinterpret_cast<const char*>(from), kept);
        if (kept < length) {
            cut = true;
            file.Skipped += length - kept;
        }
        file.Pos += length;
        if (length > 0) any = true;
        if (file.Skipped > TextSkipLimit) {
            file.Cut = file.AtEnd = true;
            break;
        }
        if (stop == nullptr) continue;
        if (*stop == EndOfFileByte) {
            file.AtEnd = true;
            break;
        }
        any = true;
        ++file.Pos;
        if (*stop == '\r' && (file.Pos < file.Filled || Fill(file)) && file.Buffer[file.Pos] == '\n') ++file.Pos;
        break;
    }
    return any;
}

void CloseTextIn(TextInFile& file) {
    if (file.Fd >= 0) ::close(file.Fd);
    file.Fd = -1;
    file.Buffer.reset();
}

namespace {
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno, IoDirection::Writing);
        if (n == 0) return DosError::WriteError;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return DosError::None;
}
}  // namespace

namespace {
constexpr std::string_view TemporaryTag = ".quillomatic-";
constexpr std::string_view TemporaryUnique = "XXXXXX";  // mkstemp's letters and digits

// The name of the file a temporary's name is for; none when it is no
// temporary's.
std::optional<std::string_view> TemporaryOf(std::string_view name) {
    const std::size_t tail = TemporaryTag.size() + TemporaryUnique.size();
    if (name.size() < 2 + tail || name.front() != '.') return std::nullopt;
    if (name.substr(name.size() - tail, TemporaryTag.size()) != TemporaryTag) return std::nullopt;
    std::string_view unique = name.substr(name.size() - TemporaryUnique.size());
    if (!std::all_of(unique.begin(), unique.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
        return std::nullopt;
    return name.substr(1, name.size() - 1 - tail);
}

// Temporaries that a run killed mid-write left in a directory, and only
// those: a plain file of this user's with the name of a temporary of the
// file own or of another the caller writes, a minute old.
void RemoveStale(const DirectoryNames& listing, std::string_view own, WrittenName written) {
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : listing.Names) {
        const std::optional<std::string_view> of = TemporaryOf(name);
        if (!of || (*of != own && !IsReplaceTemporary(name, written))) continue;
        const std::string path = JoinPath(listing.Directory, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (now - info.st_mtime < StaleTemporarySeconds) continue;
        ::unlink(path.c_str());
    }
}
}  // namespace

void RemoveStaleTemporaries(const DirectoryNames& listing, WrittenName written) { RemoveStale(listing, {}, written); }

bool IsReplaceTemporary(std::string_view name, WrittenName written) {
    const std::optional<std::string_view> of = TemporaryOf(name);
    return of && written != nullptr && written(*of);
}

namespace {
// The temporary being written, for a handler of a fatal signal; empty
// while there is none. A fixed buffer: the handler may not allocate.
char PendingTemporary[4096];
volatile std::sig_atomic_t TemporaryPending = 0;

struct PendingTemporaryScope {
    explicit PendingTemporaryScope(const std::string& path) {
        if (path.size() >= sizeof PendingTemporary) return;
        std::memcpy(PendingTemporary, path.c_str(), path.size() + 1);
        TemporaryPending = 1;
    }
    ~PendingTemporaryScope() { TemporaryPending = 0; }
};

int WriteError(int error) { return DosErrorFromErrno(error, IoDirection::Writing); }

// fsync, where the file system has it at all.
int Sync(int fd) { return ::fsync(fd) < 0 && errno != EINVAL ? WriteError(errno) : DosError::None; }

// The new file takes over what the BBS set up for the earlier one: its
// permissions, and its owner and group as far as the process may set them
// (the group alone, say, where it is one of the user's).
void TakeOver(int fd, const struct stat* earlier) {
    if (earlier == nullptr) {
        // mkstemp makes the file private; the BBS, maybe under another
        // user, must read it like any file the sysop writes.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        return;
    }
    if (::fchown(fd, earlier->st_uid, earlier->st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), earlier->st_gid) != 0) {
        // Neither: the file is the user's, as any the sysop writes.
    }
    ::fchmod(fd, earlier->st_mode & 0777);
}

// Into the earlier file itself, when its directory takes no temporary:
// written over from the start, then cut to the new length. None when it
// cannot be opened for writing.
std::optional<int> WriteInPlace(const std::string& target, std::string_view bytes) {
    // Never through a link the directory's owner put there.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    int code = DosError::None;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) code = DosError::AccessDenied;
    for (std::size_t done = 0; code == DosError::None && done < bytes.size();) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) code = n < 0 ? WriteError(errno) : DosError::WriteError;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (code == DosError::None && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) code = WriteError(errno);
    if (code == DosError::None) code = Sync(fd);
    if (::close(fd) < 0 && code == DosError::None) code = WriteError(errno);
    return code;
}
}  // namespace

void RemovePendingTemporary() {
    if (TemporaryPending) ::unlink(PendingTemporary);
}

int ReplaceFile(std::string_view path, std::string_view bytes, WrittenName written) {
    const PathParts parts = SplitPath(path);
    // Found already: no name in it is looked for in another case.
    RemoveStale(DirectoryNames{parts.Directory, ListDirectory(parts.Directory).Names}, parts.Name, written);
    return ReplaceFileSwept(path, bytes);
}

int SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return WriteError(errno);
    int code = Sync(fd);
    ::close(fd);
    return code;
}

int ReplaceFileSwept(std::string_view path, std::string_view bytes, DirectorySync sync) {
    std::string target(path);
    const PathParts parts = SplitPath(target);
    struct stat info {};
    const bool earlier = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    std::string temp =
        JoinPath(parts.Directory, "." + parts.Name + std::string(TemporaryTag) + std::string(TemporaryUnique));
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return OpenErrorCode(target, error);
        if ((error == EACCES || error == EPERM) && earlier)
            if (std::optional<int> code = WriteInPlace(target, bytes)) return *code;
        return WriteError(error);
    }
    PendingTemporaryScope pending(temp);
    TakeOver(fd, earlier ? &info : nullptr);
    int code = WriteAll(fd, bytes);
    if (code == DosError::None) code = Sync(fd);
    if (::close(fd) < 0 && code == DosError::None) code = WriteError(errno);
    if (code == DosError::None && ::rename(temp.c_str(), target.c_str()) < 0) code = WriteError(errno);
    if (code != DosError::None) {
        ::unlink(temp.c_str());
        return code;
    }
    return sync == DirectorySync::Each ? SyncDirectory(parts.Directory) : DosError::None;
}

void AppendTextLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append("\r\n");
}

}  // namespace quill
