// A node's fields as every list of the board shows them: the overview's
// columns, --list's, the documents of --list --json and of the web, and
// what an event tells of the caller. One row a field, in the order every
// list takes them; adding a field is adding a row.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>

#include "bbs/node_record.h"
#include "common/text.h"

namespace quill {

using FieldJson = nlohmann::ordered_json;

// What a list may do with one field in particular: the overview puts the
// idle node's words in the name's place and shows a chat request apart.
enum class NodeFieldId : std::uint8_t { Node, Name, Handle, Status, StatusText, Location, Baud, Calls, Chat, Online };

// How a field's column stands on the overview: its room at 80 columns, its
// turn to widen on a wider screen (1 first, 0: never), and the most it
// takes. The first to widen is the one that gives way at 80: the others
// keep the room their texts need.
struct FieldColumn {
    int Width = 0;  // 0: not on the overview
    int Turn = 0;
    int Most = 0;
};

struct NodeField {
    NodeFieldId Id;
    const char* Heading;  // the column's heading, --list's in capitals; null: only in the documents
    const char* Key;      // in the documents and the events
    bool Number;          // stands to the right in a column
    FieldColumn Column;
    bool OfCaller;  // shown only while somebody is on the node
    bool InEvent;   // an event about the caller carries it (every event names its node)
    // For people, in CP437; null where there is no column.
    Text (*Shown)(int node, const NodeRecord& record);
    // For programs, texts in UTF-8.
    FieldJson (*Value)(int node, const NodeRecord& record);
};

std::span<const NodeField> NodeFields();

// {"node":1,"name":"...",...,"online":true}: a record as every document
// holds it, each field by its key; node from 1.
FieldJson NodeJson(int node, const NodeRecord& record);

// The field's text for people where the list shows it: empty for a
// caller's field on a node nobody is on.
Text ShownField(const NodeField& field, int node, const NodeRecord& record);

}  // namespace quill
