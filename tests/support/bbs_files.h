// Small BBS files for tests: CONFIG.RA with a node message directory, and
// USERON.BBS changed as the BBS changes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bbs/node_record.h"

namespace quill {

// One 6331-byte CONFIG.RA record whose node message directory is dir.
std::string ConfigRecord(std::string_view dir);

// The two ways a BBS updates USERON.BBS: one record written into the file
// (node from 1), or a new file renamed over it.
void WriteRecordInPlace(const std::string& path, int node, const NodeRecord& record);
void RenameNewFileOver(const std::string& path, const std::vector<NodeRecord>& nodes);

}  // namespace quill
