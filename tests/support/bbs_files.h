// Small BBS files for tests: CONFIG.RA with a node message directory.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// One 6331-byte CONFIG.RA record whose node message directory is dir.
std::string ConfigRecord(std::string_view dir);

}  // namespace quill
