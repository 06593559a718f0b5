/*
 * Joins and splits path texts without looking at the file system.
 */
#include "runtime/paths.h"

namespace quill {

std::string JoinPath(std::string_view directory, std::string_view name, char separator) {
    std::string joined(directory);
    if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
    return joined += name;
}

PathParts SplitPath(std::string_view path) {
    const std::size_t slash = path.find_last_of(PathSeparator);
    if (slash == std::string_view::npos) return {".", std::string(path)};
    // The root keeps its slash: "/token" gives "/" and "token", while "/srv/token" gives "/srv"
    // and "token". A bare name is in ".".
    return {slash == 0 ? std::string(1, PathSeparator) : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

}  // namespace quill
