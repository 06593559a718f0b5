// Why a BBS file could not be used, in one vocabulary for every reader:
// the full screen, its notice rows, the editor's frame line and the shell
// all say it in the same words.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/files.h"

namespace quill {

enum class FileProblem : std::uint8_t {
    None,
    // The path itself: nothing could be tried.
    RaNotSet,        // the file lies in RA's directory and RA is unset or empty
    DriveNotMapped,  // its drive has no QUILLO_DRIVE_X
    TooLong,         // longer than the 255 characters the BBS's texts hold
    // The file.
    Missing,     // no such file, or no such directory
    NotReadable,  // the permissions refuse it
    NotRegular,   // a directory, a FIFO or a device in its place
    TooShort,     // shorter than the record it must hold
    ReadError,    // the read itself failed
    NulInText,    // a path it holds has a NUL byte, which no path on the disk can
    // A file written.
    NoDirectory,  // the directory it goes into is not there
    NotWritable,  // the permissions or a read-only disk refuse it
    WriteError,   // the write itself failed: a full disk, say
};

// "QUILLO_DRIVE_C" for 'C' or 'c': the variable that maps a DOS drive.
std::string DriveVariable(char drive);
// "Set QUILLO_DRIVE_C to the directory of drive C:"
std::string DriveHint(char drive);

// Nothing could be opened: "cannot find" rather than "cannot read".
bool IsPathProblem(FileProblem problem);

// "not found", "not a regular file", "Set QUILLO_DRIVE_C to the directory
// of drive C:" (drive: the one without a mapping); empty for None.
std::string ProblemWords(FileProblem problem, char drive = 0);
// The same in fewer words where they are long ("not a file").
std::string ProblemBrief(FileProblem problem, char drive = 0);

// The problem a DOS code of a failed open, read or write stands for; with
// the path, a refused open of something that is no regular file says so.
FileProblem ProblemOfDosCode(int code, IoDirection direction = IoDirection::Reading);
FileProblem ProblemOfDosCode(int code, const std::string& path, IoDirection direction = IoDirection::Reading);

// What a failure to read a BBS file does, the one rule for every reader:
// the full screen's start-up ends the run with the code the BBS's scripts
// know (1 for a file that cannot be opened, the DOS code of a failed read,
// 100 for one cut short); everything after it (a read prompted by a change
// of the file or by a key, the editor, a send, the shell) says what is
// wrong and goes on, so that nothing the sysop wrote is lost.
enum class OnFailure : std::uint8_t { EndRun, Report };

}  // namespace quill
