#include "editor/wrap.h"

#include <cstddef>
#include <cstdint>

#include "bbs/message_text.h"
#include "editor/window_view.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

constexpr std::uint8_t Blank = ' ';

bool BeginsWithBlank(const Text& text) { return !text.empty() && text[0] == Blank; }

// A line can be inserted at slot without pushing one out of the list.
bool CanInsert(const LineList& list, int slot) {
    return slot >= 1 && slot <= list.Capacity && list.Count < list.Capacity;
}

// Moves the last word of cur to the front of next; gives the characters
// that left cur, without any blank.
std::size_t MoveLastWord(const EditWindow& window, Text& cur, Text& next) {
    Text word;
    if (std::size_t p = LastBlank(cur, Text::MaxLength); p > 0) {
        word = cur.Sub(p);
        cur = cur.Sub(0, p - 1);
    } else {
        // Nothing to cut at: only what reaches past the line moves, so a word
        // longer than the line cannot bounce from line to line.
        word = cur.Sub(window.Cols);
        cur = cur.Sub(0, window.Cols);
    }
    // The moved word goes in front of the next line in either mode, never
    // over it, and stays apart from the word it lands before.
    const std::size_t moved = word.size();
    if (!word.empty() && !next.empty() && next[0] != Blank) word += Blank;
    next = word + next;
    return moved;
}

// One pass of the cascade: the last word of cur goes to the front of next,
// and more follow until cur fits the line. Gives the first move's length.
std::size_t Pass(const EditWindow& window, Text& cur, Text& next) {
    const std::size_t first = MoveLastWord(window, cur, next);
    while (cur.size() > window.Cols) MoveLastWord(window, cur, next);
    return first;
}

// The slots as the wrap cascade finds them, read without changing the list:
// each line the cascade inserts inside the text pushes the ones below down.
struct CascadeView {
    const LineList& List;
    int Count;
    int Pushed = 0;
};

// The text of slot for the pass that needs it, or false when no line can be
// put there.
bool NextLineFor(CascadeView& view, int slot, Text& next) {
    if (slot > view.List.Capacity) return false;
    if (HasLine(view.List, slot - view.Pushed)) {
        next = GetLine(view.List, slot - view.Pushed);
        return true;
    }
    if (view.Count >= view.List.Capacity) return false;
    if (slot <= view.Count) ++view.Pushed;
    ++view.Count;
    next = Text();
    return true;
}

// word: the length of the first word that moved, without any blank.
// The cursor follows the character it stood on, in either mode. Past the
// end of the line it goes as far past the moved word (just after it when
// it stood just after the line); inside the word to the same character;
// before the word, or when nothing moved, it stays.
void PlaceCursor(EditWindow& window, std::size_t orig_len, std::size_t word) {
    if (word == 0) return;
    if (window.CursorCol > orig_len) {
        const std::size_t past = window.CursorCol - orig_len;
        LineDown(window);
        window.CursorCol = static_cast<std::uint8_t>(word + past);
    } else if (std::size_t after = orig_len - window.CursorCol; after < word) {
        LineDown(window);
        window.CursorCol = static_cast<std::uint8_t>(word - after);
    }
    KeepCursorOffLastColumn(window);
}

// FirstWordLength: the last word of next is counted one longer than it is.
std::size_t FirstWordLength(const Text& next) {
    if (next.empty()) return 0;
    std::size_t b = 1;
    while (b <= next.size() && next[b - 1] != Blank) ++b;
    return b < next.size() ? b - 1 : b;
}

struct Paragraph {
    bool Stop = false;     // the line in hand takes no more words
    bool ParaEnd = false;  // the paragraph ends after the line in hand
};

void PullWord(const EditWindow& window, Paragraph& para, Text& cur, Text& next) {
    if (next.empty()) {
        para.Stop = true;
        return;
    }
    std::size_t w = FirstWordLength(next);
    if (cur.size() + w + 1 > window.Cols) {
        para.Stop = true;
        return;
    }
    cur += Blank;
    cur += next.Sub(0, w);
    next.Erase(0, w);
    DropLeadingBlanks(next);
}

void FillLine(EditWindow& window, Paragraph& para, int line, Text& cur, Text& next) {
    LineList& list = *window.Lines;
    para.Stop = false;
    while (!para.Stop) {
        if (next.empty()) {
            DeleteLine(list, line + 1);
            if (HasLine(list, line + 1))
                next = GetLine(list, line + 1);
            else
                para.Stop = true;
            if (next.empty() || BeginsWithBlank(next)) para.Stop = para.ParaEnd = true;
        }
        if (!para.Stop) PullWord(window, para, cur, next);
    }
    SetLine(list, line, cur);
    if (!next.empty()) SetLine(list, line + 1, next);
}

}  // namespace

void SplitLine(EditWindow& window) {
    LineList& list = *window.Lines;
    // Cutting without room for the tail would lose it.
    if (!CanInsert(list, window.CurLine + 1)) return;
    Text line = GetLine(list, window.CurLine);
    std::size_t cut = window.CursorCol > 0 ? window.CursorCol - 1u : 0u;
    Text tail = line.Sub(cut);
    if (cut < line.size()) line = line.Sub(0, cut);
    SetLine(list, window.CurLine, line);
    InsertLine(list, window.CurLine + 1, tail);
}

bool WrapFits(const EditWindow& window) {
    CascadeView view{*window.Lines, window.Lines->Count};
    Text cur = GetLine(view.List, window.CurLine);
    for (int line = window.CurLine;; ++line) {
        Text next;
        if (!NextLineFor(view, line + 1, next)) return false;
        Pass(window, cur, next);
        if (next.size() <= window.Cols) return true;
        cur = next;
    }
}

bool WordWrap(EditWindow& window) {
    // All or nothing: a cascade stopped at the end of the list would leave
    // a line longer than the field, which the field editor cuts.
    if (!WrapFits(window)) return false;
    LineList& list = *window.Lines;
    const std::size_t orig_len = GetLine(list, window.CurLine).size();
    std::size_t first_word = 0;
    for (int line = window.CurLine;; ++line) {
        Text cur = GetLine(list, line);
        if (!HasLine(list, line + 1)) InsertLine(list, line + 1, Text());
        Text next = GetLine(list, line + 1);
        const std::size_t moved = Pass(window, cur, next);
        if (line == window.CurLine) first_word = moved;
        SetLine(list, line, cur);
        SetLine(list, line + 1, next);
        if (next.size() <= window.Cols) break;
    }
    RedrawText(window);
    PlaceCursor(window, orig_len, first_word);
    return true;
}

int ReformatParagraph(EditWindow& window, int start_line) {
    LineList& list = *window.Lines;
    int line = start_line;
    Paragraph para;
    do {
        para.ParaEnd = false;
        Text cur = GetLine(list, line);
        Text next;
        // An empty start line is left alone: pulling words into it would
        // give the paragraph below a leading blank.
        if (line == list.Count || cur.empty() || line + 1 > list.Capacity) {
            para.ParaEnd = true;
        } else {
            next = GetLine(list, line + 1);
            if (next.empty() || BeginsWithBlank(next)) para.ParaEnd = true;
        }
        if (!para.ParaEnd) FillLine(window, para, line, cur, next);
        ++line;
    } while (!para.ParaEnd);
    RedrawText(window);
    return line - start_line;
}

void ReformatAll(EditWindow& window) {
    for (int line = 1; HasLine(*window.Lines, line);) line += ReformatParagraph(window, line);
    RedrawText(window);
}

void SplitLongLine(EditWindow& window, Text& text, int line) { SplitLongLine(*window.Lines, window.Cols, text, line); }

void SplitLongLine(LineList& lines, int cols, Text& text, int line) {
    const Text piece = SplitOffLine(text, cols);
    if (line >= 1 && line <= lines.Capacity) SetLine(lines, line, piece);
}

}  // namespace quill
