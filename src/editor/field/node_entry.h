// The node number entry: digits in a shaded field at the cursor.
#pragma once

#include <cstdint>

#include <vector>

#include "common/key_actions.h"
#include "common/types.h"

namespace quill {

// Gives the text typed (at most width characters) when Enter or Esc ends
// the entry. insert_mode is the caller's for the whole run: true (insert)
// at start-up, and only Ins changes it.
Text ReadNodeNumber(const Text& initial, int width, bool& insert_mode);

// The prompt's keys as F1 (or ?) shows them, from the table that acts on
// them.
std::vector<KeyHelpLine> NodePromptKeys();

}  // namespace quill
