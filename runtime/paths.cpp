#include "runtime/paths.h"

namespace quill {

Text AddBackslash(const Text& directory) {
    if (!directory.empty() && directory.back() == PathSeparator) return directory;
    return directory + static_cast<std::uint8_t>(PathSeparator);
}

}  // namespace quill
