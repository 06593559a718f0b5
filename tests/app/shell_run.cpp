/*
 * Starts a program with fork and execv and captures what it prints, in two ways. RunShell blocks
 * until the child ends, then reads its output back from files. ShellFollow leaves the child
 * running: standard output comes through a pipe that NextLine cuts into lines, and standard error
 * goes to a temporary file that Err reads. Wait keeps the exit code in code_, which the destructor
 * checks before it kills the child.
 */
#include "app/shell_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <stdexcept>

#include "support/temp_dir.h"

namespace quill {

// A last line without a line end still counts, and empty text gives no lines: "a\n\nb" gives "a",
// "" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ShellRun RunShell(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<ShellSetting>& settings, const std::string& out_path) {
    TempDir dir;
    const std::string out = out_path.empty() ? dir.File("out") : out_path;
    const std::string err = dir.File("err");
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of words, so words must stay unchanged until execv has read
    // them; execv needs the null pointer at the end.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Done in the child, so the test's own environment stays as it was.
        for (const auto& [name, value] : settings)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        int in_fd = ::open("/dev/null", O_RDONLY);
        int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and buffered output copied from the test by fork. 126
        // tells that a file could not be opened, 127 that execv failed, since it returns only
        // then.
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; EINTR therefore means wait
    // again.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    ShellRun run;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (out_path.empty()) run.Out = dir.Read("out");
    run.Err = dir.Read("err");
    return run;
}

ShellFollow::ShellFollow(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<ShellSetting>& settings) {
    char name[] = "/tmp/quill-follow-err-XXXXXX";
    int err_fd = ::mkstemp(name);
    err_path_ = name;
    int pipe_fds[2];
    // O_CLOEXEC closes the child's copies of both ends at execv, while the dup2 copy on standard
    // output stays open. If the child kept a reading end, CloseOutput would not leave its pipe
    // without a reader.
    if (err_fd < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        for (const auto& [variable, value] : settings)
            value ? ::setenv(variable.c_str(), value->c_str(), 1) : ::unsetenv(variable.c_str());
        int in_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err_fd);
    ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
}

ShellFollow::~ShellFollow() {
    // Once Wait has reaped the child its pid may belong to another process, so a known code means
    // no kill.
    if (!code_ && child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    ::unlink(err_path_.c_str());
}

std::optional<std::string> ShellFollow::NextLine(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Buffered lines go out first, even with a timeout of 0. One read may bring several:
        // "a\nb\nc" gives "a", then "b", and "c" stays until its line end arrives.
        if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (out_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd readable{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the top, where the deadline decides.
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        ssize_t got = ::read(out_, buffer, sizeof buffer);
        // At end of file, a last piece without its line end stays in pending_ and is not returned.
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ShellFollow::WaitUntilFollowing(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (; std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        // Linux starts this file with the number of the system call the process is blocked in. For
        // a process on the CPU it holds the word "running", which does not parse as a number, so
        // the loop looks again.
        std::ifstream in("/proc/" + std::to_string(child_) + "/syscall");
        long call = -1;
        if (in >> call && (call == SYS_poll || call == SYS_ppoll)) return true;
    }
    return false;
}

void ShellFollow::CloseOutput() {
    ::close(out_);
    // NextLine then gives only lines already buffered, and the destructor does not close the same
    // number twice.
    out_ = -1;
}

void ShellFollow::Signal(int signal) { ::kill(child_, signal); }

std::optional<int> ShellFollow::Wait(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // WNOHANG makes waitpid return 0 while the child runs, hence the short sleeps. A child can be
    // reaped only once, so later calls answer from code_.
    while (!code_ && std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(child_, &status, WNOHANG) == child_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return code_;
}

// Can be called while the program still runs; it then gives what has been written so far.
std::string ShellFollow::Err() const {
    std::ifstream in(err_path_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quill
