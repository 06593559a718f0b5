#include "runtime/paths.h"

namespace quill {

Text AddBackslash(const Text& directory) {
    if (!directory.empty() && directory.back() == PathSeparator) return directory;
    return directory + static_cast<std::uint8_t>(PathSeparator);
}

std::string JoinPath(std::string_view directory, std::string_view name, char separator) {
    std::string joined(directory);
    if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
    return joined += name;
}

}  // namespace quill
