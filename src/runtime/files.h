// Files with the BBS's DOS-style I/O error codes.
//
// OS errors map to DOS codes as follows (DosErrorFromErrno):
//   ENOENT                        ->   2 file not found, or 3 when the
//                                      directory itself is missing
//   ENOTDIR, ENAMETOOLONG, ELOOP  ->   3 path not found
//   EMFILE, ENFILE                ->   4 too many open files
//   EACCES, EPERM, EROFS, EISDIR,
//   ETXTBSY, EEXIST               ->   5 access denied
//   any other error on reading    -> 100 read error
//   any other error on writing    -> 101 write error (ENOSPC, EDQUOT, EFBIG, EIO ...)
//   an operation on a closed file -> 103 file not open
// A read that finds fewer bytes than a whole record is 100 as well.
//
// Record files halt the run on any failure after the open, as the BBS
// tools always have, except through their Try forms, which hand the code
// back to a reader that carries on (a send, the shell); text files hand
// their codes back, because their callers (the import and the send) carry
// on after a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/text.h"
#include "runtime/find_file.h"

namespace quill {

namespace DosError {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadError = 100;
inline constexpr int WriteError = 101;
inline constexpr int FileNotOpen = 103;
}  // namespace DosError

enum class IoDirection { Reading, Writing };

int DosErrorFromErrno(int error, IoDirection direction);
// "file not found", "read error", ...
const char* DosErrorName(int code);

// Ends the run with the code as exit code and a one-line report naming it.
[[noreturn]] void HaltOnIoError(int code, std::string_view path);

// A file of fixed-size records, opened read-only with no lock: the BBS has
// it open and writes it meanwhile.
struct RecordFile {
    int Fd = -1;
    std::size_t RecordSize = 0;
    std::string Path;
};

// 0, or the DOS code of the failure; the caller decides what a failed open
// means.
int OpenRecordFile(RecordFile& file, std::string_view path, std::size_t record_size);
// These halt the run on failure.
void SeekRecord(RecordFile& file, std::uint32_t record);
void ReadRecord(RecordFile& file, std::uint8_t* record);  // RecordSize bytes
// The same read for a caller that carries on after a failure: 0 or the
// DOS code.
int TryReadRecord(RecordFile& file, std::uint8_t* record);
// Every whole record from the start of the file, in one piece as far as
// the file allows, for a reader of all of them; a record cut short at the
// end (the BBS writing the file meanwhile) is left out. Does not move the
// file position. 0 or the DOS code; bytes holds what was read.
int ReadWholeRecords(RecordFile& file, std::string& bytes);
void CloseRecordFile(RecordFile& file);
// The size in bytes, and the close, for a caller that carries on after a
// failure: 0 or the DOS code.
int TryRecordFileSize(RecordFile& file, std::uint64_t& size);
int TryCloseRecordFile(RecordFile& file);

// A text file read line by line. CR LF, a lone CR and a lone LF each end a
// line; the byte 1Ah ends the file; a line keeps as many of its first
// bytes as the reader asks for and the rest of it is dropped; a final line
// without a line end is read and no empty line is added after a final line
// end.
//
// Reading stays bounded whatever the file holds (a sparse file of 20 GB
// reads as zeros and one endless line): the rest of a line past what is
// kept is skipped with a scan of whole blocks, and once TextSkipLimit bytes
// have been skipped in all, the file is read no further and counts as cut.
// Between blocks KeepReading, when set, is asked whether to go on: the
// import's check of Ctrl-Break and of a run that must end.
inline constexpr std::size_t TextSkipLimit = std::size_t{4} << 20;  // 4 MiB
inline constexpr std::size_t TextBlockSize = std::size_t{256} << 10;

struct TextInFile {
    int Fd = -1;
    std::string Path;
    std::unique_ptr<unsigned char[]> Buffer;  // TextBlockSize bytes while open
    std::size_t Pos = 0;
    std::size_t Filled = 0;
    bool AtEnd = false;         // end of file or 1Ah seen, or reading stopped
    int Error = 0;              // DOS code of a failed read, 0 while all is well
    std::uint64_t Skipped = 0;  // bytes read past what the lines kept
    bool Cut = false;           // stopped at TextSkipLimit or by KeepReading
    std::function<bool()> KeepReading;
};

int OpenTextIn(TextInFile& file, std::string_view path);
// Reads from a descriptor already open, standard input say, which a pipe
// may be; name is what messages call it. CloseTextIn closes it.
void OpenTextInDescriptor(TextInFile& file, int fd, std::string_view name);
// The next line's bytes as read, up to keep of them; cut tells whether
// the line was longer. False at the end of the file or after a read error
// (then Error is set); a line read before the failure is still handed out.
bool ReadRawLine(TextInFile& file, std::string& line, std::size_t keep, bool& cut);
void CloseTextIn(TextInFile& file);

// Writes a whole file so that readers only ever see the old one or the new
// one: the bytes go to a temporary file in the same directory, which is
// renamed over path once every byte is on disk, and the directory is
// synced after the rename, so that a power cut cannot take back a file
// reported written. On failure the temporary file is removed and an
// earlier file at path stays as it was. 0 or a DOS code.
//
// An earlier file keeps its permissions, and its owner and group as far as
// the process may set them; a new one gets 0666 less the umask. Where the
// directory cannot take the temporary (no write permission) but the
// earlier file itself can be written, the bytes go into it in place: not
// atomic there, a reader may see the old and the new mixed while it is
// written, and a failed write leaves it cut.
//
// The temporary is named "." + the file's name + ".quillomatic-" + six
// letters or digits (.NODE3.RA.quillomatic-q1tZFJ): hidden, and no name the
// BBS looks for. One that a run killed mid-write left behind is removed by
// the next ReplaceFile in its directory once it is a minute old (a younger
// one may be another console's write in progress): one whose file's name
// the caller's `written` says is of the kind it writes there (the file's
// own name alone when none); nothing else is ever removed.
using WrittenName = bool (*)(std::string_view name);
int ReplaceFile(std::string_view path, std::string_view bytes, WrittenName written = nullptr);
// ReplaceFile in parts, for many files written into one directory: the
// sweep of stale temporaries once, over the names listed already (of the
// names `written` takes), then each file without another sweep, and the
// directory synced once after the last of them (SyncDirectory) when each
// does not sync it itself.
void RemoveStaleTemporaries(const DirectoryNames& listing, WrittenName written);
enum class DirectorySync : std::uint8_t { Each, Later };
int ReplaceFileSwept(std::string_view path, std::string_view bytes, DirectorySync sync = DirectorySync::Each);
// The directory's entries on disk: a rename in it is there after a power
// cut. A DOS code.
int SyncDirectory(const std::string& dir);
// Removes the temporary file a ReplaceFile is writing, if one is: for a
// signal that ends the run in the middle of it. Safe in a signal handler.
void RemovePendingTemporary();

// A name ReplaceFile gives the temporary of a file whose name `written`
// takes.
bool IsReplaceTemporary(std::string_view name, WrittenName written);
inline constexpr int StaleTemporarySeconds = 60;

// Ends every line, the last one included, with CR LF.
void AppendTextLine(std::string& out, std::string_view line);

}  // namespace quill
