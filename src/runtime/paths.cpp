/*
 * Joins and splits path texts without touching the disk, and makes directories from the top down,
 * SplitPath giving each one's parent.
 */
#include "runtime/paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace quill {

std::string JoinPath(std::string_view directory, std::string_view name, char separator) {
    std::string joined(directory);
    if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
    return joined += name;
}

PathParts SplitPath(std::string_view path) {
    const std::size_t slash = path.find_last_of(PathSeparator);
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? std::string(1, PathSeparator) : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

int MakeDirectories(const std::string& directory, unsigned mode, unsigned above) {
    if (directory.empty() || directory == "/" || directory == ".") return 0;
    struct stat info {};
    // stat follows links, so a link to a directory serves as one.
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    // The recursion ends at a directory that exists, at "/" or at "."; a failure above is returned
    // before anything is made below it.
    if (int error = MakeDirectories(SplitPath(directory).Directory, above, above); error != 0) return error;
    // Another process may have made it since the stat; that counts as done, and its mode is left
    // alone.
    if (::mkdir(directory.c_str(), mode & 0777) != 0) return errno == EEXIST ? 0 : errno;
    // mkdir leaves out the setgid bit, and what the umask takes.
    return (mode & 0777) == 0700 || ::chmod(directory.c_str(), mode) == 0 ? 0 : errno;
}

int MakePrivateDirectories(const std::string& directory) { return MakeDirectories(directory, 0700, 0700); }

}  // namespace quill
