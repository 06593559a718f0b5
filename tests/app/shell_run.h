// The real program run as a script runs it: no terminal, standard input
// from /dev/null, standard output and error into files.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill {

struct ShellRun {
    int Code = -1;  // the exit code; 128 + n after signal n
    std::string Out, Err;
};

// Each setting is a variable and its value, or none to unset it; the rest
// of the environment is the test's. Standard output goes to out_path when
// one is given (it is not read back then).
using ShellSetting = std::pair<std::string, std::optional<std::string>>;
ShellRun RunShell(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<ShellSetting>& settings, const std::string& out_path = "");

}  // namespace quill
