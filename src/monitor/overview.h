// The overview: every record of USERON.BBS at once, a row a node, over the
// whole screen in the main screen's style, following the file live. From
// it the sysop shows a node in the browser's panel, or writes to one node,
// to the nodes marked, or to every node with a caller.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/key_actions.h"
#include "monitor/status_watch.h"

namespace quill {

struct EditorState;

// The screen's places at 80 x 25, for the tests (monitor/table_screen.h
// lays out a larger screen).
namespace OverviewLayout {
inline constexpr int TitleRow = 2, HeadingRow = 4, FirstRow = 6, Rows = 16, NoticeRow = 23, KeyHelpRow = 25;
// The columns inside the frame: from 2 to 79.
inline constexpr int Left = 2, Right = 79;
}  // namespace OverviewLayout

// The overview's keys as its help and the manual page tell them.
std::vector<KeyHelpLine> OverviewKeys();

// Runs over the browser's screen and puts it back at the end; the
// highlight starts on node first_index + 1. Gives the node (from 0) that
// Enter or L chose for the browser's panel; none after Q or Esc.
std::optional<std::uint8_t> RunOverview(StatusWatch& status, EditorState& editor, std::uint8_t first_index);

}  // namespace quill
