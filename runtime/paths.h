// Path texts as the BBS builds them.
#pragma once

#include "common/text.h"

namespace quill {

// The directory separator of this platform.
inline constexpr char PathSeparator = '/';

// Appends the separator unless the text already ends with it; the empty
// text becomes the separator alone.
Text AddBackslash(const Text& directory);

}  // namespace quill
