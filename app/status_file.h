// USERON.BBS as the modes of the shell read it: found as the full screen
// finds it, read whole, its problems told on standard error.
#pragma once

#include <optional>
#include <string>

#include "app/node_list.h"

namespace quill {

struct StatusFile {
    UserOnRecords Records;
    std::string Shown;  // the file as the sysop knows it, for messages
};

// None, reported, when the file cannot be found or read.
std::optional<StatusFile> ReadStatusFile();

}  // namespace quill
