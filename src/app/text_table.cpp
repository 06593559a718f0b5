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
    if (std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return text.size();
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

// One line of cells padded to the widths, its tail after them.
std::string LineOf(std::span<const TextColumn> columns, const std::vector<std::size_t>& widths,
                   const std::vector<Cell>& line, const std::string& tail) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        std::string pad(widths[i] - std::min(widths[i], line[i].Width), ' ');
        const bool last = i + 1 == line.size();
        if (i > 0) text += ColumnGap;
        text += columns[i].Right ? pad + line[i].Shown : line[i].Shown + (last ? "" : pad);
    }
    if (!tail.empty()) text += ColumnGap + Cp437ToTerminal(tail);
    // An empty last cell leaves no blanks behind.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
}

std::vector<Cell> CellsOf(std::span<const TextColumn> columns, const TextRow& row) {
    std::vector<Cell> line;
    for (std::size_t c = 0; c < std::min(row.Cells.size(), columns.size()); ++c) line.push_back(CellOf(row.Cells[c]));
    return line;
}

}  // namespace

TextTableWidths::TextTableWidths(std::span<const TextColumn> columns) : columns_(columns), widths_(columns.size()) {
    for (std::size_t c = 0; c < columns.size(); ++c) widths_[c] = CellOf(columns[c].Heading).Width;
}

void TextTableWidths::Measure(const TextRow& row) {
    const std::vector<Cell> line = CellsOf(columns_, row);
    for (std::size_t c = 0; c < line.size(); ++c) widths_[c] = std::max(widths_[c], line[c].Width);
}

std::string TextTableWidths::Heading() const {
    std::vector<Cell> line;
    for (const TextColumn& column : columns_) line.push_back(CellOf(column.Heading));
    return LineOf(columns_, widths_, line, {});
}

std::string TextTableWidths::Line(const TextRow& row) const { return LineOf(columns_, widths_, CellsOf(columns_, row), row.Tail); }

std::string TextTable(std::span<const TextColumn> columns, const std::vector<TextRow>& rows) {
    TextTableWidths widths(columns);
    for (const TextRow& row : rows) widths.Measure(row);
    std::string text = widths.Heading();
    for (const TextRow& row : rows) text += widths.Line(row);
    return text;
}

}  // namespace quill
