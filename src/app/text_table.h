// The aligned lines the modes of the shell print for people: a heading
// line, then a line a row, each column as wide as its widest entry in the
// terminal's charset, numbers to the right, two blanks between columns.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quill {

struct TextColumn {
    const char* Heading;
    bool Right = false;  // numbers stand to the right
};

// The cells are CP437, as the BBS's texts are; each counts one column a
// character once it is converted. A row with fewer cells than columns ends
// after its last, its tail (a notice, say) after another gap.
struct TextRow {
    std::vector<std::string> Cells;
    std::string Tail;
};
std::string TextTable(std::span<const TextColumn> columns, const std::vector<TextRow>& rows);

// The same a line at a time, for a table too long to hold: each row
// measured first, then each line made as it comes.
class TextTableWidths {
public:
    explicit TextTableWidths(std::span<const TextColumn> columns);
    void Measure(const TextRow& row);
    std::string Heading() const;
    std::string Line(const TextRow& row) const;

private:
    std::span<const TextColumn> columns_;
    std::vector<std::size_t> widths_;
};

}  // namespace quill
