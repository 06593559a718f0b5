// The modes that run from the shell without a terminal: --help,
// --version, --list and --send. Output goes to standard output, messages
// to standard error; each gives the exit code (app/exit_status.h).
#pragma once

#include <string>
#include <string_view>

#include "app/options.h"

namespace quill {

// Whether the command line asks for a mode of the shell, not the full
// screen.
bool IsShellMode(Mode mode);
int RunShellMode(const CommandLine& line);

// Writes one line to standard error after "quillomatic: ", with no
// control byte.
void ReportProblem(std::string_view problem);
// Writes the text to standard output; false, reported, when it cannot.
bool PrintOut(std::string_view text);

}  // namespace quill
