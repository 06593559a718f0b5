#include "app/text_table.h"

#include <algorithm>
#include <cwchar>

#include "runtime/code_page.h"

namespace quill {

namespace {

const std::string ColumnGap = "  ";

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

}  // namespace

std::string TextTable(std::span<const TextColumn> columns, const std::vector<TextRow>& rows) {
    std::vector<std::vector<Cell>> cells(1);
    for (const TextColumn& column : columns) cells[0].push_back(CellOf(column.Heading));
    for (const TextRow& row : rows) {
        std::vector<Cell> line;
        for (std::size_t c = 0; c < std::min(row.Cells.size(), columns.size()); ++c) line.push_back(CellOf(row.Cells[c]));
        cells.push_back(std::move(line));
    }
    std::vector<std::size_t> widths(columns.size());
    for (const std::vector<Cell>& line : cells)
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].Width);
    std::string text;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        const std::vector<Cell>& line = cells[r];
        for (std::size_t i = 0; i < line.size(); ++i) {
            std::string pad(widths[i] - line[i].Width, ' ');
            const bool last = i + 1 == line.size();
            if (i > 0) text += ColumnGap;
            text += columns[i].Right ? pad + line[i].Shown : line[i].Shown + (last ? "" : pad);
        }
        if (r > 0 && !rows[r - 1].Tail.empty()) text += ColumnGap + Cp437ToTerminal(rows[r - 1].Tail);
        // An empty last cell leaves no blanks behind.
        text.erase(text.find_last_not_of(' ') + 1);
        text += "\n";
    }
    return text;
}

}  // namespace quill
