// F1's window: a screen's keys, each with what it does, framed over the
// middle of the screen drawn on, until the next key, which only closes it.
// Every screen draws its own from the table that dispatches its keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/key_actions.h"
#include "common/text.h"

namespace quill {

// One line of the window: the keys' names and what they do.
struct KeyLine {
    std::string Keys;
    std::string Does;
};

std::vector<KeyLine> KeyLinesOf(const std::vector<KeyHelpLine>& lines);

// Where the window stands, its frame included, absolute.
struct KeyWindowArea {
    int Left, Top, Right, Bottom;
};

// The window for these lines on the screen drawn on now: one column of
// keys where they fit its height, else two, the left one the longer; as
// wide as its widest row, the title and the closing line; in the middle.
KeyWindowArea KeyWindowAreaOf(std::string_view title, const std::vector<KeyLine>& lines);

// Shows the window (the title on its top line, a blank row and "any key
// closes this window" at its foot, all in the status colours, the cursor
// hidden), waits for a key and puts the screen under it back as it was;
// the key does nothing else. Without the memory for a copy of the screen
// it rings the bell instead.
void ShowKeyWindow(std::string_view title, const std::vector<KeyLine>& lines);

// A text in a window framed like F1's, over the middle of the screen: as
// wide as its widest line (at most the screen's), as tall as its lines
// (at most the screen's). Up, Down, PgUp, PgDn, Home and End scroll a text
// taller than the window; any other key closes it, and the screen under it
// comes back as it was. The lines are the BBS's bytes: drawn as glyphs.
void ShowTextWindow(std::string_view title, const std::vector<Text>& lines);

}  // namespace quill
