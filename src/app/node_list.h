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

// A heading line, then one line a node: every field with a heading
// (bbs/node_fields.h), each column as wide as its widest entry, numbers
// to the right. An idle node shows "waiting for a call" after its number.
// The texts are in the terminal's charset, each CP437 character one
// column.
std::string NodeListText(const std::vector<NodeRecord>& nodes);

// {"nodes":[{"node":1,"name":...,"online":true}, ...]} in UTF-8, every
// record in file order as NodeJson has it (bbs/node_fields.h); an idle
// record has online false and its other fields as the file holds them.
// Of the records, or of records already made JSON by NodeJson.
std::string NodeListJson(const std::vector<NodeRecord>& nodes);
std::string NodeListJsonOf(nlohmann::ordered_json nodes);

}  // namespace quill
