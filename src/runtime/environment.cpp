#include "runtime/environment.h"

#include <cstdlib>
#include <utility>

namespace quill {

namespace {
// Global like the process's own argv: set once by main, read-only after.
std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}
}  // namespace

Text GetEnvironment(const char* name) { return Text(GetEnvironmentString(name)); }

std::string GetEnvironmentString(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string StateDirectory() {
    // As the XDG base directories have it: a relative XDG_STATE_HOME is ignored.
    std::string state = GetEnvironmentString("XDG_STATE_HOME");
    if (!state.starts_with('/')) {
        std::string home = GetEnvironmentString("HOME");
        if (!home.starts_with('/')) return {};
        state = home + "/.local/state";
    }
    return state + "/quillomatic";
}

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
