// --send NODES FILE: the message in FILE delivered to nodes from the shell,
// and the steps of it that --serve's sending shares.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "bbs/node_record.h"
#include "runtime/files.h"

namespace quill {

// Delivers FILE ("-": standard input) to each node as NODE<n>.RA, byte for
// byte what the editor's F10 writes after loading FILE with F9, and prints
// one line a node delivered once all are done. Gives the exit code: 0 when
// every node's message was written, 3 when one was not, 1 when the file or
// USERON.BBS (for all) cannot be read, or the lines cannot be printed.
int SendFromShell(const CommandLine& line);

// The message as the editor would send it after loading the open file
// with F9 (a line longer than the editor's 255 characters split whole,
// where F9 keeps its first part): its text lines (CP437), or none and why
// when the file cannot be read whole (a message cut off by a failed read
// would look whole to the caller).
struct MessageRead {
    std::optional<std::vector<std::string>> Lines;
    std::string Problem;
    std::vector<std::string> Notes;  // lines split, and what was left out of a message sent all the same
};
MessageRead ReadMessage(TextInFile& file);

// Every node with a caller, in the order of the file.
std::vector<int> OnlineNodes(const std::vector<NodeRecord>& nodes);

}  // namespace quill
