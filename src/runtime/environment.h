// The command line, as the program reads it (its settings: runtime/settings.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace quill {

// Remembers the program's arguments (argv[1] on); main calls it once.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(std::vector<std::string> arguments);

int ParamCount();
// Argument i from 1; the empty text outside 1 to ParamCount.
Text ParamStr(int i);

}  // namespace quill
