#include "support/bbs_files.h"

#include "editor/node_message.h"

namespace quill {

// Junk around the field, which must not matter.
std::string ConfigRecord(std::string_view dir) { return EncodeConfigRecord(dir, '\xEE'); }

}  // namespace quill
