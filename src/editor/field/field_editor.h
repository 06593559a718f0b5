// One line of text edited inside a fixed-width field of the console window.
#pragma once

#include <cstdint>
#include <vector>

#include "common/key_actions.h"
#include "common/types.h"
#include "draw/key_reading.h"

namespace quill {

// Edits text in the field of width columns from start_column on row (window
// coordinates) and gives back the key that ended editing, with the text
// trimmed of trailing blanks. stop_at_edges keeps the cursor inside the
// field; clear, moving past an edge ends editing, and a character typed
// past the field's end (in either mode) is kept there, blanks filling the
// gap, and given back. Every byte from 20h to FFh but 7Fh is typed as a
// character. idle runs while no key waits, the cursor standing in the
// field; text (trimmed), cursor_column and insert_mode are current then,
// for it to show.
KeyCode EditField(Text& text, Attr attr, bool& insert_mode, std::uint8_t& cursor_column,
                  std::uint8_t start_column, std::uint8_t row, std::uint8_t width, bool stop_at_edges,
                  const IdleRoutine& idle);

// The keys EditField acts on itself, besides the characters it types.
std::vector<KeyCode> FieldEditorKeys();
// Those keys as a prompt's help tells them.
std::vector<KeyHelpLine> FieldEditorHelp();

}  // namespace quill
