#include "monitor/glyph_text.h"

#include "console/console.h"

namespace {
bool IsConsoleControl(std::uint8_t ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }
}  // namespace

void WriteGlyphs(const Text& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t ch = text[i];
        if (!IsConsoleControl(ch)) {
            WriteChar(ch);
            continue;
        }
        // Let a space move the cursor as the glyph would, then put the glyph
        // into the cell the space went to; after a scroll that cell is one
        // row higher.
        WindowRect w = GetWindow();
        int x = w.Left + WhereX() - 1;
        int y = w.Top + WhereY() - 1;
        bool scrolls = x == w.Right && y == w.Bottom;
        WriteChar(' ');
        if (scrolls && w.Top == w.Bottom) continue;  // scrolled out of a one-row window
        Screen()[CellOffset(x, scrolls ? y - 1 : y)] = ch;
    }
}
