#include "runtime/environment.h"

#include <utility>

namespace quill {

namespace {
// Global like the process's own argv: set once by main, read-only after.
std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
}  // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    SetCommandLine(std::move(arguments));
}

void SetCommandLine(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }

int ParamCount() { return static_cast<int>(Arguments().size()); }

Text ParamStr(int i) {
    if (i < 1 || i > ParamCount()) return Text();
    return Text(Arguments()[static_cast<std::size_t>(i - 1)]);
}

}  // namespace quill
