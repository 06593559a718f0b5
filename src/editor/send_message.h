// F10: the editor's text delivered as the node message (bbs/node_message.h).
#pragma once

#include <string>
#include <vector>

#include "bbs/file_problem.h"
#include "bbs/node_message.h"
#include "editor/edit_window.h"

namespace quill {

// The node message path for the node number as typed, CONFIG.RA read for
// it; a CONFIG.RA that cannot be read is told in the reason, so that the
// text stays and the next try reads it again.
NodeMessageTarget ReadConfig(const Text& node_number_text);

// F10: to the node of the prompt, or to each of the nodes picked before
// the run.
void SendMessage(EditWindow& window);

// The text lines of a list as they are sent, and the whole file for them
// as the BBS reads it.
std::vector<std::string> MessageLines(const LineList& lines);
std::string NodeMessageBytes(const LineList& lines);

}  // namespace quill
