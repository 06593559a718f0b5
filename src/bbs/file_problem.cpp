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
    return {};
}

std::string ProblemBrief(FileProblem problem, char drive) {
    for (const ProblemText& text : Words)
        if (text.Problem == problem && text.Brief != nullptr) return text.Brief;
    return ProblemWords(problem, drive);
}

FileProblem ProblemOfDosCode(int code) {
    switch (code) {
    case DosError::None: return FileProblem::None;
    case DosError::FileNotFound:
    case DosError::PathNotFound: return FileProblem::Missing;
    case DosError::AccessDenied: return FileProblem::NotReadable;
    default: return FileProblem::ReadError;
    }
}

FileProblem ProblemOfDosCode(int code, const std::string& path) {
    struct stat info {};
    if (code == DosError::AccessDenied && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return FileProblem::NotRegular;
    return ProblemOfDosCode(code);
}

}  // namespace quill
