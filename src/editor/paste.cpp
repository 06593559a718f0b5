#include "editor/paste.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/window_view.h"
#include "editor/wrap.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr char Blank = ' ', LineEnd = '\r';

// One line of the window, and where in the longer line it came from it
// starts.
struct Row {
    std::string Chars;
    std::size_t From;
};

// A line as the window's rows: each breaks at its last blank within one
// column past the line (the blank goes), or where none is, at the line's
// end; the blanks a row would begin with go too.
std::vector<Row> RowsOf(const std::string& line, std::size_t cols) {
    std::vector<Row> rows;
    std::size_t from = 0;
    while (line.size() - from > cols) {
        const std::size_t blank = line.rfind(Blank, from + cols);
        std::size_t end = blank == std::string::npos || blank <= from ? from + cols : blank;
        std::string chars = line.substr(from, end - from);
        chars.erase(chars.find_last_not_of(Blank) + 1);
        rows.push_back({chars, from});
        from = line.find_first_not_of(Blank, end);
        if (from == std::string::npos) return rows;
    }
    rows.push_back({line.substr(from), from});
    return rows;
}

struct Pasted {
    std::vector<std::string> Rows;
    std::size_t CursorRow = 0;  // from 0, among Rows
    std::size_t CursorCol = 1;  // from 1
};

// The line the cursor is on with text put in front of the cursor: its
// rows, and where the cursor lands after the last character put in.
Pasted Lay(const std::string& head, std::string_view text, const std::string& tail, std::size_t cols) {
    std::vector<std::string> lines{head};
    for (char ch : text) {
        if (ch == LineEnd)
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    const std::size_t cursor = lines.back().size();
    lines.back() += tail;
    Pasted pasted;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<Row> rows = RowsOf(lines[i], cols);
        if (i + 1 == lines.size()) {
            // The last row that starts at or before the cursor has it.
            std::size_t r = rows.size() - 1;
            while (r > 0 && rows[r].From > cursor) --r;
            pasted.CursorRow = pasted.Rows.size() + r;
            // Blanks the break took count no further than just past the line.
            pasted.CursorCol = std::min(cursor - std::min(cursor, rows[r].From), cols) + 1;
        }
        for (const Row& row : rows) pasted.Rows.push_back(row.Chars);
    }
    return pasted;
}

// How many lines the list can take in after the cursor's own.
int RoomAfter(const EditWindow& window) {
    const LineList& list = *window.Lines;
    const int count = list.Count + (HasLine(list, window.CurLine) ? 0 : 1);
    return std::max(0, std::min(list.Capacity - count, list.Capacity - window.CurLine));
}

}  // namespace

void PasteText(EditWindow& window, std::string_view text) {
    if (text.empty()) return;
    const std::string line(GetLine(*window.Lines, window.CurLine).view());
    // Past the end of the line the paste begins where the cursor stands.
    std::string head = line.substr(0, std::min<std::size_t>(line.size(), window.CursorCol - 1u));
    head.resize(window.CursorCol - 1u, Blank);
    const std::string tail = window.CursorCol <= line.size() ? line.substr(window.CursorCol - 1u) : std::string();
    const auto cols = static_cast<std::size_t>(window.Cols);

    Pasted pasted = Lay(head, text, tail, cols);
    const auto room = static_cast<std::size_t>(RoomAfter(window));
    const bool cut = pasted.Rows.size() > room + 1;
    if (cut) {
        // The longest start of the text whose rows fit, the line's own tail
        // always kept: more text never takes fewer rows.
        std::size_t fits = 0, too_long = text.size();
        while (too_long - fits > 1) {
            const std::size_t keep = fits + (too_long - fits) / 2;
            (Lay(head, text.substr(0, keep), tail, cols).Rows.size() <= room + 1 ? fits : too_long) = keep;
        }
        pasted = Lay(head, text.substr(0, fits), tail, cols);
    }

    LineList& list = *window.Lines;
    SetLine(list, window.CurLine, Text(pasted.Rows.front()));
    for (std::size_t i = 1; i < pasted.Rows.size(); ++i)
        InsertLine(list, window.CurLine + static_cast<int>(i), Text(pasted.Rows[i]));

    window.CurLine = static_cast<std::int16_t>(window.CurLine + static_cast<int>(pasted.CursorRow));
    window.CursorCol = static_cast<std::uint8_t>(pasted.CursorCol);
    if (window.CurLine - window.TopLine >= window.Rows)
        window.TopLine = static_cast<std::int16_t>(window.CurLine - window.Rows + 1);
    window.ScreenRow = static_cast<std::uint8_t>(window.CurLine - window.TopLine + 1);
    KeepCursorOffLastColumn(window);
    RedrawText(window);
    if (cut) TellMessageFull(window);
}

void PasteTaken(EditWindow& window) { PasteText(window, TakenPaste()); }

}  // namespace quill
