// F10: the editor's text delivered as the node message (bbs/node_message.h).
#pragma once

#include <string>
#include <vector>

#include "bbs/file_problem.h"
#include "bbs/node_message.h"
#include "editor/edit_window.h"

namespace quill {

// F10: to the node of the prompt, or to each of the nodes picked before
// the run (bbs/message_send.h).
void SendMessage(EditWindow& window);

// The text lines of a list as they are sent, and the whole file for them
// as the BBS reads it.
std::vector<std::string> MessageLines(const LineList& lines);
std::string NodeMessageBytes(const LineList& lines);

}  // namespace quill
