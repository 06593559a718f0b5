// Path texts as the BBS builds them.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace quill {

// The directory separator of this platform.
inline constexpr char PathSeparator = '/';

// Appends the separator unless the text already ends with it; the empty
// text becomes the separator alone.
Text AddBackslash(const Text& directory);

// A name in a directory: the separator goes between them unless the
// directory ends with it or with a slash; a name in the empty directory
// stays as it is. Nothing is cut.
std::string JoinPath(std::string_view directory, std::string_view name, char separator = PathSeparator);

}  // namespace quill
