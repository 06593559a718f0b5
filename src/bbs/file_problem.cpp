/*
 * Turns the reason a BBS file failed into words for the sysop, and DOS codes into such reasons.
 * Two constant tables hold the mappings and the functions search them in order, so a new problem
 * or code normally needs only a row. The problems whose words depend on a drive or a limit are
 * answered before the table is searched.
 */
#include "bbs/file_problem.h"

#include <sys/stat.h>

#include "common/text.h"
#include "runtime/files.h"

namespace quill {

namespace {

// Brief: where a place is short of room; none, the same words.
struct ProblemText {
    FileProblem Problem;
    const char* Words;
    // Null where Words is short enough already; ProblemBrief then gives the full words.
    const char* Brief = nullptr;
};
constexpr ProblemText Words[] = {
    {FileProblem::RaNotSet, "RA is not set"},
    {FileProblem::Missing, "not found"},
    {FileProblem::NotReadable, "not readable"},
    {FileProblem::NotRegular, "not a regular file", "not a file"},
    {FileProblem::TooShort, "too short"},
    {FileProblem::ReadError, "read error"},
    {FileProblem::NulInText, "has a NUL in its directory text", "has a NUL"},
    {FileProblem::NoDirectory, "no such directory"},
    {FileProblem::NotWritable, "not writable"},
    {FileProblem::WriteError, "write error"},
};

// What a DOS code means as a file is read and as it is written; any code
// not here is the read's or the write's own error.
struct CodeProblem {
    int Code;
    // One code reads differently by direction: a path not found is a missing file for a reader,
    // but a missing directory for a writer, who would have created the file.
    FileProblem Reading, Writing;
};
constexpr CodeProblem CodeProblems[] = {
    {DosError::None, FileProblem::None, FileProblem::None},
    {DosError::FileNotFound, FileProblem::Missing, FileProblem::NoDirectory},
    {DosError::PathNotFound, FileProblem::Missing, FileProblem::NoDirectory},
    {DosError::AccessDenied, FileProblem::NotReadable, FileProblem::NotWritable},
};

}  // namespace

std::string DriveVariable(char drive) { return std::string("QUILLO_DRIVE_") + AsciiUpper(drive); }

std::string DriveHint(char drive) {
    return "Set " + DriveVariable(drive) + " to the directory of drive " + AsciiUpper(drive) + ":";
}

bool IsPathProblem(FileProblem problem) {
    return problem == FileProblem::RaNotSet || problem == FileProblem::DriveNotMapped ||
           problem == FileProblem::TooLong;
}

std::string ProblemWords(FileProblem problem, char drive) {
    if (problem == FileProblem::DriveNotMapped) return DriveHint(drive);
    if (problem == FileProblem::TooLong) return "path longer than " + std::to_string(Text::MaxLength) + " characters";
    for (const ProblemText& text : Words)
        if (text.Problem == problem) return text.Words;
    // None has no row, so it ends here as the empty text.
    return {};
}

std::string ProblemBrief(FileProblem problem, char drive) {
    for (const ProblemText& text : Words)
        if (text.Problem == problem && text.Brief != nullptr) return text.Brief;
    return ProblemWords(problem, drive);
}

FileProblem ProblemOfDosCode(int code, IoDirection direction) {
    const bool reading = direction == IoDirection::Reading;
    for (const CodeProblem& problem : CodeProblems)
        if (problem.Code == code) return reading ? problem.Reading : problem.Writing;
    // Any code without a row, such as 100 from a short read, becomes the general error of its
    // direction.
    return reading ? FileProblem::ReadError : FileProblem::WriteError;
}

FileProblem ProblemOfDosCode(int code, const std::string& path, IoDirection direction) {
    struct stat info {};
    // A directory or device may be refused with the same code as a file without permission, so the
    // disk is asked which it is. stat follows links, so a link to a regular file counts as
    // regular. If stat itself fails, the table's answer for the code stands.
    if (code == DosError::AccessDenied && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return FileProblem::NotRegular;
    return ProblemOfDosCode(code, direction);
}

}  // namespace quill
