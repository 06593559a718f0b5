#include "bbs/dos_path.h"

#include <functional>
#include <vector>

#include "common/text.h"
#include "runtime/find_file.h"
#include "runtime/paths.h"
#include "runtime/settings.h"

namespace quill {

namespace {

// The drive of a rooted path when RA names none, as on a DOS machine.
constexpr char DefaultDrive = 'C';
constexpr char DosSeparator = '\\';

bool IsSlash(char ch) { return ch == '/' || ch == DosSeparator; }
bool HasDrive(std::string_view text) {
    return text.size() >= 2 && AsciiUpper(text[0]) >= 'A' && AsciiUpper(text[0]) <= 'Z' && text[1] == ':';
}
// Relative texts, the empty one too, lie in RA's directory.
bool IsRelative(std::string_view text) { return !HasDrive(text) && (text.empty() || !IsSlash(text.front())); }

// A directory on this disk, or why there is none. On a drive it is the
// drive's directory and the steps below its root, which DOS never leaves.
struct Place {
    FileProblem Problem = FileProblem::None;
    std::string Path;  // also with RaNotSet; empty is the current directory
    char Drive = 0;    // with DriveNotMapped
    bool OnDrive = false;
    std::vector<std::string> Steps;
};

Place DriveDirectory(char drive) {
    std::string directory = Setting(DriveVariable(drive));
    if (directory.empty()) return {FileProblem::DriveNotMapped, {}, AsciiUpper(drive), false, {}};
    return {FileProblem::None, directory, 0, true, {}};
}

// Calls f with each directory of a DOS text, either slash between them.
template <typename F>
void ForEachStep(std::string_view steps, F f) {
    while (!steps.empty()) {
        std::size_t end = 0;
        while (end < steps.size() && !IsSlash(steps[end])) ++end;
        if (end > 0) f(steps.substr(0, end));
        steps.remove_prefix(end < steps.size() ? end + 1 : end);
    }
}

// The steps of a text taken on a drive as DOS takes them: "." stays, ".."
// goes up but never above the root, so nothing outside the drive's
// directory can be named through it.
void AddSteps(Place& place, std::string_view text) {
    ForEachStep(text, [&place](std::string_view step) {
        if (step == "..") {
            if (!place.Steps.empty()) place.Steps.pop_back();
        } else if (step != ".") {
            place.Steps.emplace_back(step);
        }
    });
}

// The directory on this disk.
std::string DirectoryOf(const Place& place) {
    std::string directory = place.Path;
    for (const std::string& step : place.Steps) directory = JoinPath(directory, step);
    return directory;
}

// Where a text lies: a relative one in base, a rooted DOS one on rooted_drive.
Place Locate(std::string_view text, const Place& base, char rooted_drive) {
    if (IsRelative(text)) {
        Place place = base;
        if (place.Problem == FileProblem::DriveNotMapped) return place;
        if (place.OnDrive)
            AddSteps(place, text);
        else if (IsDosPath(text))
            ForEachStep(text, [&place](std::string_view step) { place.Path = JoinPath(place.Path, step); });
        else
            place.Path = JoinPath(place.Path, text);
        return place;
    }
    if (!IsDosPath(text)) return {FileProblem::None, std::string(text), 0, false, {}};
    Place place = DriveDirectory(HasDrive(text) ? text[0] : rooted_drive);
    if (HasDrive(text)) text.remove_prefix(2);
    if (place.Problem != FileProblem::DriveNotMapped) AddSteps(place, text);
    return place;
}

// RA's directory, the drive its rooted paths are on, and RA as written.
struct Home {
    Place Directory;
    char Drive = DefaultDrive;
    std::string Named;
};

Home BbsHome() {
    std::string ra = Setting("RA");
    // Unset, RA has always meant the root directory.
    if (ra.empty()) return {{FileProblem::RaNotSet, "/", 0, false, {}}, DefaultDrive, "/"};
    return {Locate(ra, Place{}, DefaultDrive), HasDrive(ra) ? AsciiUpper(ra[0]) : DefaultDrive, ra};
}

// The path as the BBS writes it, with its own separator.
std::string NamedJoin(std::string_view directory, std::string_view name) {
    return JoinPath(directory, name, IsDosPath(directory) ? DosSeparator : PathSeparator);
}

using FindName = std::function<std::string(const std::string& directory, std::string_view name)>;

BbsPath Build(std::string_view directory, std::string_view name, const FindName& find) {
    Home home = BbsHome();
    Place place = Locate(directory, home.Directory, home.Drive);
    const std::string found = DirectoryOf(place);
    BbsPath path;
    path.Problem = place.Problem;
    path.Drive = place.Drive;
    path.Named = NamedJoin(IsRelative(directory) ? NamedJoin(home.Named, directory) : std::string(directory), name);
    if (place.Problem == FileProblem::DriveNotMapped) return path;
    // Cut short, the path would name another file.
    if (JoinPath(found, name).size() > Text::MaxLength) {
        path.Problem = FileProblem::TooLong;
        return path;
    }
    path.Path = find(found, name);
    return path;
}

}  // namespace

bool IsDosPath(std::string_view text) { return HasDrive(text) || text.find(DosSeparator) != std::string_view::npos; }

std::string PathProblemText(const BbsPath& path) { return ProblemWords(path.Problem, path.Drive); }

std::string KnownAs(const BbsPath& path) {
    if (path.Path.empty() || path.Path == path.Named) return path.Named;
    return path.Named + " (" + path.Path + ")";
}

std::string CannotUse(const BbsPath& path, FileProblem problem) {
    if (!IsPathProblem(problem)) return "cannot read " + KnownAs(path) + ": " + ProblemWords(problem, path.Drive);
    // Unset, RA would name the root directory: never looked at here.
    if (problem == FileProblem::RaNotSet)
        return "cannot find " + SplitPath(path.Named).Name + ": " + ProblemWords(problem) +
               "; set it to the BBS's home directory";
    return "cannot find " + path.Named + ": " + ProblemWords(problem, path.Drive);
}

BbsPath FindBbsDirectory(std::string_view directory) {
    Home home = BbsHome();
    Place place = Locate(directory, home.Directory, home.Drive);
    BbsPath path;
    path.Problem = place.Problem;
    path.Drive = place.Drive;
    path.Named = !IsRelative(directory) ? std::string(directory)
                 : directory.empty()    ? home.Named
                                        : NamedJoin(home.Named, directory);
    if (place.Problem == FileProblem::DriveNotMapped) return path;
    path.Path = FindFileAnyCase(DirectoryOf(place));
    return path;
}

BbsPath FindBbsFile(std::string_view directory, std::string_view name) {
    return Build(directory, name,
                 [](const std::string& dir, std::string_view file) { return FindFileAnyCase(JoinPath(dir, file)); });
}

BbsPath BbsFileToWrite(std::string_view directory, std::string_view name) {
    return Build(directory, name,
                 [](const std::string& dir, std::string_view file) { return FindFileToWrite(dir, file); });
}

BbsDirectoryToWrite::BbsDirectoryToWrite(std::string_view directory) : Directory(directory) {
    Home home = BbsHome();
    Place place = Locate(directory, home.Directory, home.Drive);
    if (place.Problem == FileProblem::DriveNotMapped) return;
    Found = DirectoryOf(place);
    Listing = ListDirectory(Found);
}

BbsPath BbsDirectoryToWrite::FileToWrite(std::string_view name) const {
    return Build(Directory, name, [this](const std::string& dir, std::string_view file) {
        return dir == Found ? FindFileToWrite(Listing, file) : FindFileToWrite(dir, file);
    });
}

}  // namespace quill
