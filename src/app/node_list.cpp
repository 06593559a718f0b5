#include "app/node_list.h"

#include <algorithm>
#include <cstdint>

#include "app/text_table.h"
#include "bbs/node_fields.h"

namespace quill {

namespace {

// The columns for people: every field with a heading, in capitals.
struct ListColumns {
    std::vector<const NodeField*> Fields;
    std::vector<std::string> Headings;
    std::vector<TextColumn> Forms;
};

const ListColumns& Columns() {
    static const ListColumns columns = [] {
        ListColumns made;
        for (const NodeField& field : NodeFields())
            if (field.Heading) made.Fields.push_back(&field);
        for (const NodeField* field : made.Fields) {
            std::string heading = field->Heading;
            for (char& c : heading) c = AsciiUpper(c);
            made.Headings.push_back(heading);
        }
        for (std::size_t i = 0; i < made.Fields.size(); ++i)
            made.Forms.push_back({made.Headings[i].c_str(), made.Fields[i]->Number});
        return made;
    }();
    return columns;
}

}  // namespace

std::string NodeListText(const std::vector<NodeRecord>& nodes) {
    const ListColumns& columns = Columns();
    std::vector<TextRow> rows;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeRecord& record = nodes[i];
        const int node = static_cast<int>(i + 1);
        TextRow row;
        // An idle node fills its number's cell only; the waiting notice
        // stands where the name would.
        for (const NodeField* field : columns.Fields) {
            if (!Online(record) && field->OfCaller) break;
            row.Cells.push_back(ShownField(*field, node, record).str());
        }
        if (!Online(record)) row.Tail = IdleNodeText;
        rows.push_back(std::move(row));
    }
    return TextTable(columns.Forms, rows);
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
