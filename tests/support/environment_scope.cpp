#include "support/environment_scope.h"

#include <cstdlib>

namespace quill {

namespace {
void Apply(const EnvironmentScope::Setting& setting) {
    if (setting.second)
        ::setenv(setting.first.c_str(), setting.second->c_str(), 1);
    else
        ::unsetenv(setting.first.c_str());
}
}  // namespace

EnvironmentScope::EnvironmentScope(const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) {
        const char* old = std::getenv(setting.first.c_str());
        saved_.emplace_back(setting.first, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(setting);
    }
}

EnvironmentScope::~EnvironmentScope() {
    // Newest first, so a name set twice gets its first value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(*it);
}

}  // namespace quill
