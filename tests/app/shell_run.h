// The real program run as a script runs it: no terminal, standard input
// from /dev/null, standard output and error into files.
#pragma once

#include <sys/types.h>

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

// The lines of what a program printed, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);

// The program left running, its standard output read line by line as it
// writes: for a mode that follows the board until it is told to end.
class ShellFollow {
public:
    ShellFollow(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<ShellSetting>& settings);
    ~ShellFollow();  // kills it if it still runs
    ShellFollow(const ShellFollow&) = delete;
    ShellFollow& operator=(const ShellFollow&) = delete;

    // The next line written (without its line end), waiting up to
    // timeout_ms; none when none came.
    std::optional<std::string> NextLine(int timeout_ms = 30000);
    // True once the program sits in its wait for the board (poll(2)),
    // which it reaches only after its first look at the files, within
    // timeout_ms: a change after that is one it sees happen.
    bool WaitUntilFollowing(int timeout_ms = 30000);
    // Closes the reading end: the program's next write finds no reader.
    void CloseOutput();
    void Signal(int signal);
    // The exit code (128 + n after signal n); none on timeout.
    std::optional<int> Wait(int timeout_ms = 5000);
    std::string Err() const;

private:
    pid_t child_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string err_path_;
    std::optional<int> code_;
};

}  // namespace quill
