// Names typed in any case on a file system that tells cases apart: the
// sysop types names as DOS users do, in upper case or lower.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// The path to open for a name given in any case. A path that exists as
// written is kept. Otherwise each part that does not exist as written is
// looked up in its directory without regard to case (ASCII letters only);
// of several such names the first in sorted order is taken. A part found
// in no case is kept as written, so opening the result fails as it should.
std::string FindFileAnyCase(std::string_view path);

}  // namespace quill
