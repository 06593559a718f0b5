// USERON.BBS, the BBS's status file, as every reader reads it: the full
// screen, the shell and the live watch. One record a node, node 1 first;
// the BBS has the file open and rewrites it at any moment, in place, by a
// new file renamed over it, or cut to nothing and written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/file_problem.h"
#include "bbs/node_number.h"
#include "bbs/node_record.h"

namespace quill {

inline constexpr const char* StatusFileName = "USERON.BBS";
// No record past the highest node is read: a file of 100 MB costs what one
// of 999 records does.
inline constexpr std::size_t MostRecords = HighestNode;

// Where USERON.BBS is: in the directory RA names (a DOS path through the
// drive it names), or / when RA is unset; found in any case.
BbsPath FindStatusFile();

// The file open for reading: read-only, with no lock, only a regular file,
// and no wait on a FIFO.
struct StatusFile {
    int Fd = -1;
    std::string Path;
};

// What an open, a read or a close found.
struct StatusRead {
    FileProblem Problem = FileProblem::None;
    int DosCode = 0;          // of a failure, for a run that ends on it
    std::uint64_t Size = 0;   // the file's size as the read found it
    std::string Bytes;        // the whole records read, from the first
    bool Ok() const { return Problem == FileProblem::None; }
    // Bytes past the last whole record, among those read: a file cut short
    // or still being written.
    std::size_t LeftOver() const;
    // Whole records past the highest node, not read.
    std::uint64_t Ignored() const;
};
// What the full screen says once of them: "USERON.BBS: the records past
// node 999 are left out".
std::string IgnoredNotice(const std::string& file_name);

StatusRead OpenStatusFile(StatusFile& file, const std::string& path);
// Every whole record, up to MostRecords, in one read as far as the file
// allows, so that each record is read whole with the rest.
StatusRead ReadStatusRecords(const StatusFile& file);
// One record at its offset (index from 0): Bytes holds it, or the read is
// TooShort when the file ends before its end.
StatusRead ReadStatusRecord(const StatusFile& file, std::uint32_t index);
StatusRead CloseStatusFile(StatusFile& file);
// Open, read every record, close: for a reader that looks once.
StatusRead ReadStatusFileOnce(const std::string& path);

// The same file still under its name: false once another file has been
// renamed over it (the open one is then an old copy) or its name is gone.
bool StillNamed(const StatusFile& file, const std::string& path);

// The whole records of bytes, decoded, node 1 first.
std::vector<NodeRecord> DecodeStatusRecords(std::string_view bytes);

// The records as the file holds them now, for a look in passing; none
// when it cannot be read.
std::optional<std::vector<NodeRecord>> ReadRecordsNow();
// Whether a node (from 1) has a caller, as the status file says: a message
// sent to one without waits for the next caller there.
enum class CallerNow : std::uint8_t { Caller, NoCaller, NoRecord, Unknown };
CallerNow CallerOn(const std::vector<NodeRecord>& records, int node);

}  // namespace quill
