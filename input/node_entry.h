// The node number entry: digits in a shaded field at the cursor.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace quill {

// 1 insert (the start), 0 overwrite; only Ins changes it, for the whole run.
extern std::uint8_t NodeEntryInsertMode;

// Gives the text typed (at most width characters) when Enter or Esc ends
// the entry.
Text ReadNodeNumber(const Text& initial, int width);

}  // namespace quill
