// Environment variables set (or unset) for one test and put back after it.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill {

class EnvironmentScope {
public:
    using Setting = std::pair<std::string, std::optional<std::string>>;  // no value: unset
    explicit EnvironmentScope(std::initializer_list<Setting> settings) : EnvironmentScope(std::vector<Setting>(settings)) {}
    explicit EnvironmentScope(const std::vector<Setting>& settings);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::vector<Setting> saved_;
};

}  // namespace quill
