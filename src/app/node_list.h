// Who is online, from the shell: USERON.BBS as aligned lines for people
// and as one JSON document for programs.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/node_record.h"

namespace quill {

// A heading line, then one line a node: node, name, handle, baud,
// location, calls, status and chat, each column as wide as its widest
// entry, numbers to the right. An idle node shows "waiting for a call"
// after its number. The texts are in the terminal's charset, each CP437
// character one column.
std::string NodeListText(const std::vector<NodeRecord>& nodes);

// One record as the lists give it, {"node":1,"name":...,"online":true},
// in UTF-8; an idle record has online false and its other fields as the
// file holds them.
nlohmann::ordered_json NodeJson(int node, const NodeRecord& record);

// {"nodes":[...]}, every record in file order: of the records, or of
// records already made JSON by NodeJson.
std::string NodeListJson(const std::vector<NodeRecord>& nodes);
std::string NodeListJsonOf(nlohmann::ordered_json nodes);

}  // namespace quill
