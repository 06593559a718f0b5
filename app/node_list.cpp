#include "app/node_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <nlohmann/json.hpp>

#include "monitor/node_panel.h"
#include "runtime/code_page.h"

namespace quill {

namespace {

const char* const WaitingText = "waiting for a call";
const std::string ColumnGap = "  ";

std::string Yes(const NodeRecord& r) { return ChatFlagSet(r) ? "Yes" : "No"; }

struct Column {
    const char* Heading;
    bool Right;  // numbers stand to the right
    // The cell in CP437; node is the record's number from 1.
    std::string (*Value)(int node, const NodeRecord& record);
};

constexpr std::array<Column, 8> Columns = {{
    {"NODE", true, [](int node, const NodeRecord&) { return std::to_string(node); }},
    {"NAME", false, [](int, const NodeRecord& r) { return r.Name.str(); }},
    {"HANDLE", false, [](int, const NodeRecord& r) { return r.Handle.str(); }},
    {"BAUD", true, [](int, const NodeRecord& r) { return std::to_string(r.Baud); }},
    {"LOCATION", false, [](int, const NodeRecord& r) { return r.Location.str(); }},
    {"CALLS", true, [](int, const NodeRecord& r) { return std::to_string(r.Calls); }},
    {"STATUS", false, [](int, const NodeRecord& r) { return StatusTextOf(r).str(); }},
    {"CHAT", false, [](int, const NodeRecord& r) { return Yes(r); }},
}};

// An idle node fills its number's cell only; the waiting notice stands
// where the name would.
constexpr std::size_t IdleCells = 1;

// The columns a text in the terminal's charset takes: one a character,
// as every CP437 glyph and every plain form is narrow. A byte that starts
// no character counts as one.
std::size_t Width(std::string_view text) {
    std::mbstate_t state{};
    std::size_t width = 0;
    while (!text.empty()) {
        std::size_t length = std::mbrlen(text.data(), text.size(), &state);
        if (length == 0 || length > text.size()) {
            length = 1;
            state = {};
        }
        text.remove_prefix(length);
        ++width;
    }
    return width;
}

struct Cell {
    std::string Shown;  // in the terminal's charset
    std::size_t Width = 0;
};

Cell CellOf(std::string_view cp437) {
    std::string shown = Cp437ToTerminal(cp437);
    std::size_t width = Width(shown);
    return {std::move(shown), width};
}

std::string Line(const std::vector<Cell>& cells, const std::array<std::size_t, Columns.size()>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string pad(widths[i] - cells[i].Width, ' ');
        bool last = i + 1 == cells.size();
        if (i > 0) line += ColumnGap;
        line += Columns[i].Right ? pad + cells[i].Shown : cells[i].Shown + (last ? "" : pad);
    }
    return line;
}

}  // namespace

std::string NodeListText(const std::vector<NodeRecord>& nodes) {
    std::vector<std::vector<Cell>> rows;
    std::vector<Cell> heading;
    for (const Column& column : Columns) heading.push_back(CellOf(column.Heading));
    rows.push_back(heading);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeRecord& record = nodes[i];
        std::size_t cells = Online(record) ? Columns.size() : IdleCells;
        std::vector<Cell> row;
        for (std::size_t c = 0; c < cells; ++c) row.push_back(CellOf(Columns[c].Value(static_cast<int>(i + 1), record)));
        rows.push_back(std::move(row));
    }
    std::array<std::size_t, Columns.size()> widths{};
    for (const std::vector<Cell>& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].Width);

    std::string text;
    for (const std::vector<Cell>& row : rows)
        text += Line(row, widths) + (row.size() == IdleCells ? ColumnGap + WaitingText : "") + "\n";
    return text;
}

std::string NodeListJson(const std::vector<NodeRecord>& nodes) {
    // ordered_json keeps the keys in the order written below, where plain json would sort them by
    // name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const NodeRecord& r = nodes[i];
        // Every inner list is a pair that starts with a string, so the library builds an object
        // and not an array of arrays.
        list.push_back({
            {"node", i + 1},
            {"name", Cp437ToUtf8(r.Name.view())},
            {"handle", Cp437ToUtf8(r.Handle.view())},
            {"baud", r.Baud},
            {"location", Cp437ToUtf8(r.Location.view())},
            {"calls", r.Calls},
            {"status", r.Status},
            {"status_text", Cp437ToUtf8(StatusTextOf(r).view())},
            {"wants_chat", ChatFlagSet(r)},
            {"online", Online(r)},
        });
    }
    // With no records this is still an object, holding an empty array.
    nlohmann::ordered_json document = {{"nodes", list}};
    // The texts are UTF-8 from iconv; should one ever not be, it is marked,
    // not thrown over.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace quill
