// A whole run on the real terminal: the console and the screen services
// start, the program runs, and every end of it, a halt included, goes
// through the exit routines and leaves the halt's report readable.
#pragma once

namespace quill {

// Gives the exit code.
int RunInTerminal(int argc, char** argv, void (*program)());

}  // namespace quill
