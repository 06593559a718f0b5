#include "runtime/paths.h"

#include <sys/stat.h>
#include <unistd.h>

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

int MakePrivateDirectories(const std::string& directory) {
    if (directory.empty() || directory == "/" || directory == ".") return 0;
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (int error = MakePrivateDirectories(SplitPath(directory).Directory); error != 0) return error;
    return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

int MakeOwnPrivateDirectory(const std::string& directory) {
    if (int error = MakePrivateDirectories(directory); error != 0) return error;
    // A link leads where the user chose; a directory of another's is not
    // ours to change.
    struct stat info {};
    if (::lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(directory.c_str(), 0700);
    return 0;
}

}  // namespace quill
