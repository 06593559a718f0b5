#include "app/node_list.h"

#include <algorithm>
#include <cstdint>

#include "app/text_table.h"
#include "runtime/code_page.h"

namespace quill {

namespace {

std::string Yes(const NodeRecord& r) { return ChatFlagSet(r) ? "Yes" : "No"; }

struct Column {
    TextColumn Form;
    // The cell in CP437; node is the record's number from 1.
    std::string (*Value)(int node, const NodeRecord& record);
};

constexpr Column Columns[] = {
    {{"NODE", true}, [](int node, const NodeRecord&) { return std::to_string(node); }},
    {{"NAME"}, [](int, const NodeRecord& r) { return r.Name.str(); }},
    {{"HANDLE"}, [](int, const NodeRecord& r) { return r.Handle.str(); }},
    {{"BAUD", true}, [](int, const NodeRecord& r) { return std::to_string(r.Baud); }},
    {{"LOCATION"}, [](int, const NodeRecord& r) { return r.Location.str(); }},
    {{"CALLS", true}, [](int, const NodeRecord& r) { return std::to_string(r.Calls); }},
    {{"STATUS"}, [](int, const NodeRecord& r) { return StatusTextOf(r).str(); }},
    {{"CHAT"}, [](int, const NodeRecord& r) { return Yes(r); }},
};

}  // namespace

std::string NodeListText(const std::vector<NodeRecord>& nodes) {
    std::vector<TextColumn> columns;
    for (const Column& column : Columns) columns.push_back(column.Form);
    std::vector<TextRow> rows;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeRecord& record = nodes[i];
        const int node = static_cast<int>(i + 1);
        TextRow row;
        // An idle node fills its number's cell only; the waiting notice
        // stands where the name would.
        if (!Online(record)) {
            row.Cells.push_back(Columns[0].Value(node, record));
            row.Tail = IdleNodeText;
        } else {
            for (const Column& column : Columns) row.Cells.push_back(column.Value(node, record));
        }
        rows.push_back(std::move(row));
    }
    return TextTable(columns, rows);
}

nlohmann::ordered_json NodeJson(int node, const NodeRecord& r) {
    return {
        {"node", node},
        {"name", Cp437ToUtf8(r.Name.view())},
        {"handle", Cp437ToUtf8(r.Handle.view())},
        {"baud", r.Baud},
        {"location", Cp437ToUtf8(r.Location.view())},
        {"calls", r.Calls},
        {"status", r.Status},
        {"status_text", Cp437ToUtf8(StatusTextOf(r).view())},
        {"wants_chat", ChatFlagSet(r)},
        {"online", Online(r)},
    };
}

std::string NodeListJson(const std::vector<NodeRecord>& nodes) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i) list.push_back(NodeJson(static_cast<int>(i + 1), nodes[i]));
    return NodeListJsonOf(std::move(list));
}

std::string NodeListJsonOf(nlohmann::ordered_json nodes) {
    nlohmann::ordered_json document = {{"nodes", std::move(nodes)}};
    // The texts are UTF-8 from iconv; should one ever not be, it is marked,
    // not thrown over.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace quill
