// USERON.BBS as the modes of the shell read it: found as the full screen
// finds it, read once, its problems told on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bbs/node_record.h"

namespace quill {

struct ShellStatusFile {
    std::vector<NodeRecord> Nodes;  // every whole record up to the highest node
    std::size_t LeftOver = 0;       // bytes after the last whole record
    std::string Shown;              // the file as the sysop knows it, for messages
};

// None, reported, when the file cannot be found or read. Records past the
// highest node are told once and left out. Quiet, nothing is told: for a
// reader that can do without.
std::optional<ShellStatusFile> ReadStatusFile(bool quiet = false);

}  // namespace quill
