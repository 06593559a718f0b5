/*
 * Opens, reads and closes the status file and decodes its records. Every step reports through a
 * StatusRead, whose Problem decides whether it went well. A reader that keeps the file open calls
 * OpenStatusFile, reads as often as it likes and closes it, with StillNamed telling when to open
 * it anew; ReadStatusFileOnce does the round in one call. Reads give whole records only, which
 * DecodeStatusRecords then turns into NodeRecords.
 */
#include "bbs/status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/files.h"

namespace quill {

namespace {

// 999 records of 214 bytes, 213786 in all.
constexpr std::uint64_t MostBytes = std::uint64_t{MostRecords} * NodeRecordSize;

StatusRead Failed(int code, const std::string& path) {
    StatusRead read;
    read.DosCode = code;
    read.Problem = ProblemOfDosCode(code, path);
    return read;
}

StatusRead FailedOnErrno(const std::string& path) {
    // errno is read here, so this must directly follow the call that failed, before anything else
    // can change it.
    return Failed(DosErrorFromErrno(errno, IoDirection::Reading), path);
}

// Reads up to count bytes at offset; fewer only at the end of the file.
bool ReadAt(int fd, char* into, std::size_t count, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        // pread takes its offset from the call and leaves the file position alone, so reads of one
        // open file do not disturb each other. It may give less than asked, hence the loop.
        ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

BbsPath FindStatusFile() { return FindBbsFile("", StatusFileName); }

std::size_t StatusRead::LeftOver() const {
    // A file of 500 bytes holds 2 records, 428 bytes, and leaves 72. Above MostBytes the read ends
    // on a record's border, so nothing is left over.
    return Size > MostBytes ? 0 : static_cast<std::size_t>(Size % NodeRecordSize);
}

// With 1001 records the 428 bytes past the limit give 2; a part of a record there does not count.
std::uint64_t StatusRead::Ignored() const { return Size > MostBytes ? (Size - MostBytes) / NodeRecordSize : 0; }

std::string IgnoredNotice(const std::string& file_name) {
    return file_name + ": the records past node " + std::to_string(HighestNode) + " are left out";
}

StatusRead OpenStatusFile(StatusFile& file, const std::string& path) {
    file.Path = path;
    // Set before the open, so that a failure leaves the file marked as not open. A descriptor
    // still held here is not closed: close it first.
    file.Fd = -1;
    RecordFile record;
    if (int code = OpenRecordFile(record, path, NodeRecordSize); code != DosError::None) return Failed(code, path);
    file.Fd = record.Fd;
    return {};
}

StatusRead ReadStatusRecords(const StatusFile& file) {
    if (file.Fd < 0) return Failed(DosError::FileNotOpen, file.Path);
    struct stat info {};
    if (::fstat(file.Fd, &info) < 0) return FailedOnErrno(file.Path);
    StatusRead read;
    read.Size = static_cast<std::uint64_t>(info.st_size);
    read.Bytes.resize(static_cast<std::size_t>(std::min(read.Size, MostBytes)));
    std::size_t got = 0;
    if (!ReadAt(file.Fd, read.Bytes.data(), read.Bytes.size(), 0, got)) return FailedOnErrno(file.Path);
    // Shrunk since its size was taken: what is there now is the file.
    if (got < read.Bytes.size()) read.Size = got;
    // Drops a record cut short at the end, while Size keeps its bytes for LeftOver. An empty file
    // is a good read with no records.
    read.Bytes.resize(got - got % NodeRecordSize);
    return read;
}

StatusRead ReadStatusRecord(const StatusFile& file, std::uint32_t index) {
    if (file.Fd < 0) return Failed(DosError::FileNotOpen, file.Path);
    struct stat info {};
    if (::fstat(file.Fd, &info) < 0) return FailedOnErrno(file.Path);
    StatusRead read;
    read.Size = static_cast<std::uint64_t>(info.st_size);
    read.Bytes.resize(NodeRecordSize);
    std::size_t got = 0;
    if (!ReadAt(file.Fd, read.Bytes.data(), NodeRecordSize, std::uint64_t{index} * NodeRecordSize, got))
        return FailedOnErrno(file.Path);
    // In a file of 500 bytes index 2 starts at 428 and finds only 72 bytes: the part is thrown
    // away, and Size still tells the file's length.
    if (got < NodeRecordSize) {
        read.Bytes.clear();
        read.Problem = FileProblem::TooShort;
        read.DosCode = DosError::ReadError;
    }
    return read;
}

StatusRead CloseStatusFile(StatusFile& file) {
    if (file.Fd < 0) return Failed(DosError::FileNotOpen, file.Path);
    const int fd = file.Fd;
    // Forgotten before the close, so that even a failed close is not tried again on a number the
    // system may have given to another file.
    file.Fd = -1;
    if (::close(fd) < 0) return FailedOnErrno(file.Path);
    return {};
}

StatusRead ReadStatusFileOnce(const std::string& path) {
    StatusFile file;
    StatusRead read = OpenStatusFile(file, path);
    if (!read.Ok()) return read;
    read = ReadStatusRecords(file);
    StatusRead closed = CloseStatusFile(file);
    // The file is closed whatever the read gave, but the read's failure is the one reported; a
    // failed close alone also gives no records.
    return read.Ok() ? (closed.Ok() ? read : closed) : read;
}

bool StillNamed(const StatusFile& file, const std::string& path) {
    struct stat open_file {}, named {};
    if (::fstat(file.Fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    // Device and inode together identify a file, so one rewritten in place still counts as the
    // same.
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::vector<NodeRecord> DecodeStatusRecords(std::string_view bytes) {
    std::vector<NodeRecord> records;
    records.reserve(bytes.size() / NodeRecordSize);
    // Stops before a partial record at the end, so bytes of any length may be passed.
    for (std::size_t at = 0; at + NodeRecordSize <= bytes.size(); at += NodeRecordSize) {
        NodeRecordBytes record;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), NodeRecordSize, record.begin());
        records.push_back(DecodeNodeRecord(record));
    }
    return records;
}

CallerNow CallerOn(const std::vector<NodeRecord>& records, int node) {
    // Tested before the cast below, which would turn a negative number into a huge index. Unknown
    // is not given here: it is for a caller that has no records to ask.
    if (node < 1 || static_cast<std::size_t>(node) > records.size()) return CallerNow::NoRecord;
    return Online(records[static_cast<std::size_t>(node) - 1]) ? CallerNow::Caller : CallerNow::NoCaller;
}

std::optional<std::vector<NodeRecord>> ReadRecordsNow() {
    const BbsPath path = FindStatusFile();
    if (!path.Ok()) return std::nullopt;
    const StatusRead read = ReadStatusFileOnce(path.Path);
    // No value means the read failed; an empty file gives an empty list instead.
    if (!read.Ok()) return std::nullopt;
    return DecodeStatusRecords(read.Bytes);
}

}  // namespace quill
