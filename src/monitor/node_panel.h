// The node panel of the main screen: the node number and either the
// caller's details or the notice that the node waits for a call.
#pragma once

#include <cstdint>

#include "bbs/node_record.h"
#include "common/text.h"

namespace quill {

// Draws node_index + 1 and the panel for the record through the console;
// leaves TextAttr as its last step set it.
void ShowNodeRecord(const NodeRecord& record, std::uint8_t node_index);
// The node index is a byte: node 256 is the last one the panel can show.
inline constexpr std::uint8_t LastPanelIndex = 255;
// Blanks the value area and shows "** Waiting For Call **".
void WaitingPanel();
// The node number and, in the same place, "** Not In USERON.BBS **": the
// file holds no record of the node now.
void ShowNodeNotInFile(std::uint8_t node_index);
// Sets the background (it stays in force) and blanks columns left to
// right - 1 of rows top to bottom - 1.
void ClearBox(int left, int top, int right, int bottom, int background);

}  // namespace quill
