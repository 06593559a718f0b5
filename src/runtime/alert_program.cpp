#include "runtime/alert_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "runtime/paths.h"
#include "runtime/state_place.h"

extern char** environ;

namespace quill {

namespace {

constexpr int FollowMs = 100;

// The environment of the run with the settings in place of any of the same
// name.
std::vector<std::string> EnvironmentWith(const AlertProgram::Settings& settings) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : settings)
            if (text.starts_with(name + "=")) replaced = true;
        if (!replaced) all.emplace_back(text);
    }
    for (const auto& [name, value] : settings) all.push_back(name + "=" + value);
    return all;
}

}  // namespace

std::string AlertProgram::DefaultLog() {
    const std::string state = StateDirectory();
    if (state.empty() || MakeStateDirectory(state) != 0) return {};
    return JoinPath(state, "on-event.log");
}

AlertProgram::AlertProgram(std::string program, std::string log) : program_(std::move(program)), log_(std::move(log)) {}

AlertProgram::~AlertProgram() {
    // Left running, a program that hangs would outlive the run for good.
    for (const Running& run : running_) {
        ::kill(-run.Pid, SIGKILL);
        ::waitpid(run.Pid, nullptr, 0);
    }
}

void AlertProgram::Start(Settings settings, std::int64_t now) {
    if (!On()) return;
    if (static_cast<int>(running_.size()) < MostAtOnce) {
        Launch(settings, now);
    } else if (waiting_.size() < MostWaiting) {
        waiting_.push_back(std::move(settings));
    } else {
        Failed(program_ + ": too many events at once; one was not passed on");
    }
}

void AlertProgram::Launch(const Settings& settings, std::int64_t now) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // Nothing to read; its output to the log, never to the screen; a group
    // and a session of its own, away from the terminal and its signals.
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* out = log_.empty() ? "/dev/null" : log_.c_str();
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> environment = EnvironmentWith(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = program_;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Failed(program_ + ": " + std::strerror(error));
        return;
    }
    running_.push_back({pid, now});
}

void AlertProgram::Failed(const std::string& why) {
    if (failing_) return;
    failing_ = true;
    failure_ = why;
}

std::string AlertProgram::Follow(std::int64_t now) {
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        const pid_t ended = ::waitpid(it->Pid, &status, WNOHANG);
        if (ended == 0) {
            if (!it->Killed && now - it->Started >= KillAfterMs) {
                ::kill(-it->Pid, SIGKILL);  // its children too: the session is its own
                it->Killed = true;
            }
            ++it;
            continue;
        }
        if (it->Killed)
            Failed(program_ + ": still running after " + std::to_string(KillAfterMs / 1000) + " s, stopped");
        else if (ended < 0)
            Failed(program_ + ": lost");
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            Failed(program_ + ": cannot be run");
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Failed(program_ + ": failed with exit status " + std::to_string(WEXITSTATUS(status)));
        else if (WIFSIGNALED(status))
            Failed(program_ + ": ended by signal " + std::to_string(WTERMSIG(status)));
        else
            failing_ = false;
        it = running_.erase(it);
    }
    while (!waiting_.empty() && static_cast<int>(running_.size()) < MostAtOnce) {
        Launch(waiting_.front(), now);
        waiting_.pop_front();
    }
    std::string told;
    std::swap(told, failure_);
    return told;
}

int AlertProgram::WaitMs() const { return running_.empty() ? -1 : FollowMs; }

}  // namespace quill
