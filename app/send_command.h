// --send NODES FILE: the message in FILE delivered to nodes from the shell.
#pragma once

#include "app/options.h"

namespace quill {

// Delivers FILE ("-": standard input) to each node as NODE<n>.RA, byte for
// byte what the editor's F10 writes after loading FILE with F9, and prints
// one line a node delivered. Gives the exit code: 0 when every node's
// message was written, 3 when one was not, 1 when the file or USERON.BBS
// (for all) cannot be read.
int SendFromShell(const CommandLine& line);

}  // namespace quill
