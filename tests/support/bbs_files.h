// Small BBS files for tests: CONFIG.RA with a node message directory, and
// USERON.BBS changed as the BBS changes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/node_record.h"

namespace quill {

// A caller known by name alone, asking to chat or not.
NodeRecord NamedCaller(const char* name, std::uint8_t wants_chat = 0);

// A caller with a CP437 letter and a CP437 fraction, an idle node, and a
// caller in a status of the BBS's own whose text holds a control byte.
std::vector<NodeRecord> ThreeNodes();

// One 6331-byte CONFIG.RA record whose node message directory is dir.
std::string ConfigRecord(std::string_view dir);

// The two ways a BBS updates USERON.BBS: one record written into the file
// (node from 1), or a new file renamed over it.
void WriteRecordInPlace(const std::string& path, int node, const NodeRecord& record);
void RenameNewFileOver(const std::string& path, const std::vector<NodeRecord>& nodes);

}  // namespace quill
