// The BBS's paths on the Linux disk that holds its DOS drives.
//
// RA and the directory texts in CONFIG.RA may be DOS paths. A text is in
// DOS form when it starts with a drive (a letter and a colon) or holds a
// backslash; any other text is a Linux path. In DOS form both slashes
// separate directories, and drive X: is the directory that the variable
// QUILLO_DRIVE_X names (the letter in upper case there, in either case in
// the path); a drive whose variable is unset or empty has no mapping. A
// Linux name may hold a backslash, but no BBS path does: a Linux path with
// one is read in DOS form, its backslashes separate directories, and if it
// starts with a slash it is rooted on a drive.
//
// Where a text lies:
//   C:\RA\NODEMSG, C:RA   on drive C: (a drive's current directory is its root)
//   \RA\NODEMSG           on the drive of RA when RA names one, else on C:
//   RA\NODEMSG, msg/sub   in RA's directory
//   the empty text        RA's directory itself
//   /srv/bbs              as written
// RA itself may take any of these forms; a relative RA lies in the
// current directory. On a drive "." and ".." are resolved first, as DOS
// does, ".." at the root staying there: no text leads out of a drive's
// directory (C:\..\..\etc is C:\etc).
//
// Each step of the result (directories and the file) is then found in any
// case (runtime/find_file.h).
#pragma once

#include <string>
#include <string_view>

#include "bbs/file_problem.h"
#include "runtime/find_file.h"

namespace quill {

struct BbsPath {
    FileProblem Problem = FileProblem::None;
    // The path to open. With RaNotSet it is the path in the root directory
    // that the BBS tools have always built for an unset RA (/USERON.BBS),
    // for the start-up that reports it as it always has; a caller that
    // must not touch the root refuses it. Empty for the other problems.
    std::string Path;
    // The path as the BBS names it (C:\RA\USERON.BBS), for messages; never
    // empty, and not cut.
    std::string Named;
    // For DriveNotMapped: the drive, in upper case.
    char Drive = 0;

    bool Ok() const { return Problem == FileProblem::None; }
    // The path for a message: where it was looked for on this disk, or, when
    // the problem left none, as the BBS names it.
    const std::string& Shown() const { return Path.empty() ? Named : Path; }
};

// Whether a text is a DOS path (see above).
bool IsDosPath(std::string_view text);

// Why the path cannot be used, as the sysop is told: the drive hint,
// "RA is not set", "path longer than 255 characters"; empty when it can.
std::string PathProblemText(const BbsPath& path);

// The file as the sysop knows it (C:\RA\USERON.BBS) and, where that
// differs, where it lies on this disk: for messages.
std::string KnownAs(const BbsPath& path);
// The one line that tells the sysop why a BBS file cannot be used:
// "cannot find C:\RA\USERON.BBS: Set QUILLO_DRIVE_C to the directory of
// drive C:" when the path names nothing, "cannot read /srv/bbs/USERON.BBS:
// not found" for the file.
std::string CannotUse(const BbsPath& path, FileProblem problem);

// Where a directory, a text as CONFIG.RA holds it or the empty text for
// RA's own, lies on this disk, found in any case: for --check.
BbsPath FindBbsDirectory(std::string_view directory);

// The file name in directory, a text as CONFIG.RA holds it or the empty
// text for RA's own directory, found in any case: for reading.
BbsPath FindBbsFile(std::string_view directory, std::string_view name);
// The same for writing: an existing file whose name differs only in case
// is replaced under its own name, and a new file takes the name in upper
// case (FindFileToWrite).
BbsPath BbsFileToWrite(std::string_view directory, std::string_view name);

// BbsFileToWrite for many names in one directory, which is listed once.
class BbsDirectoryToWrite {
public:
    explicit BbsDirectoryToWrite(std::string_view directory);
    BbsPath FileToWrite(std::string_view name) const;
    // As listed: no names where the directory cannot be read or reached.
    const DirectoryNames& Names() const { return Listing; }

private:
    std::string Directory;  // the text, as CONFIG.RA holds it
    std::string Found;      // where it lies on this disk, before any case is found
    DirectoryNames Listing;
};

}  // namespace quill
