// The environment and the command line, as the program reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace quill {

// The value of an environment variable, empty when it is not set.
Text GetEnvironment(const char* name);
// The same, whole: for a value such as a path that must never be cut.
std::string GetEnvironmentString(const char* name);

// Where the program keeps its own state between runs:
// $XDG_STATE_HOME/quillomatic, else ~/.local/state/quillomatic; empty
// when neither variable gives an absolute directory.
std::string StateDirectory();

// Remembers the program's arguments (argv[1] on); main calls it once.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(std::vector<std::string> arguments);

int ParamCount();
// Argument i from 1; the empty text outside 1 to ParamCount.
Text ParamStr(int i);

}  // namespace quill
