/*
 * Describes a node's fields in one table and gives each as screen text or as JSON. An entry
 * carries two functions, Shown for the screen and Value for JSON, so both outputs are drawn from
 * the same list and order of fields. NodeJson calls every Value; ShownField calls one Shown, after
 * checking that the field has one and that the node's state allows it.
 */
#include "bbs/node_fields.h"

#include <string>

#include "bbs/node_table.h"
#include "runtime/code_page.h"

namespace quill {

namespace {

using Id = NodeFieldId;

Text Number(unsigned value) { return Text(std::to_string(value)); }
// The record's texts are CP437 while JSON strings must be UTF-8, so a text field's Value has to go
// through here.
FieldJson Utf8(const Text& text) { return Cp437ToUtf8(text.view()); }

// At 80 columns the status holds every one of the BBS's words and the
// location gives way; a wider screen gives the location its room first,
// then the name, then the status.
constexpr NodeField Fields[] = {
    {Id::Node, "Node", "node", true, {3, 0, 3}, false, false,
     [](int node, const NodeRecord&) { return Number(static_cast<unsigned>(node)); },
     [](int node, const NodeRecord&) { return FieldJson(node); }},
    {Id::Name, "Name", "name", false, {15, 2, NodeRecordRoom::Name}, true, true,
     [](int, const NodeRecord& r) { return r.Name; }, [](int, const NodeRecord& r) { return Utf8(r.Name); }},
    {Id::Handle, "Handle", "handle", false, {}, true, false, [](int, const NodeRecord& r) { return r.Handle; },
     [](int, const NodeRecord& r) { return Utf8(r.Handle); }},
    {Id::Status, nullptr, "status", true, {}, true, true, nullptr,
     [](int, const NodeRecord& r) { return FieldJson(r.Status); }},
    {Id::StatusText, "Status", "status_text", false, {StatusNameWidth, 3, NodeRecordRoom::StatusDescription}, true,
     true, [](int, const NodeRecord& r) { return StatusTextOf(r); },
     [](int, const NodeRecord& r) { return Utf8(StatusTextOf(r)); }},
    {Id::Location, "Location", "location", false, {7, 1, NodeRecordRoom::Location}, true, false,
     [](int, const NodeRecord& r) { return r.Location; }, [](int, const NodeRecord& r) { return Utf8(r.Location); }},
    {Id::Baud, "Baud", "baud", true, {5, 0, 5}, true, false, [](int, const NodeRecord& r) { return Number(r.Baud); },
     [](int, const NodeRecord& r) { return FieldJson(r.Baud); }},
    {Id::Calls, "Calls", "calls", true, {}, true, false, [](int, const NodeRecord& r) { return Number(r.Calls); },
     [](int, const NodeRecord& r) { return FieldJson(r.Calls); }},
    {Id::Chat, "Chat", "wants_chat", false, {4, 0, 4}, true, false,
     [](int, const NodeRecord& r) { return AsksForChat(r) ? Text("Chat") : Text(); },
     [](int, const NodeRecord& r) { return FieldJson(ChatFlagSet(r)); }},
    {Id::Online, nullptr, "online", false, {}, false, false, nullptr,
     [](int, const NodeRecord& r) { return FieldJson(Online(r)); }},
};

}  // namespace

// The span points at the constant table itself, so it stays valid for the whole run and callers
// may keep references to its entries.
std::span<const NodeField> NodeFields() { return Fields; }

// Unlike ShownField, this does not look at OfCaller: a node nobody is on still gets every key,
// with whatever its record holds, and a reader must check "online" to tell. Keys have to differ
// between entries, or the later value would overwrite the earlier.
FieldJson NodeJson(int node, const NodeRecord& record) {
    FieldJson json = FieldJson::object();
    for (const NodeField& field : Fields) json[field.Key] = field.Value(node, record);
    return json;
}

Text ShownField(const NodeField& field, int node, const NodeRecord& record) {
    // Status and Online have no Shown, being for JSON only, so the null test must come before the
    // call. A field marked OfCaller is blank on a node that is not online, which keeps old
    // contents of the record off the screen.
    if (!field.Shown || (field.OfCaller && !Online(record))) return Text();
    return field.Shown(node, record);
}

}  // namespace quill
