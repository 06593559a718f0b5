#include "runtime/alert_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/paths.h"
#include "runtime/state_place.h"

extern char** environ;

namespace quill {

namespace {

constexpr int FollowMs = 100;
// The pipe of a program's output, made large so that a chatty one seldom
// waits between two looks.
constexpr int OutputPipeBytes = 1024 * 1024;

// The keeper's last word to the run: how the program ended.
struct KeeperReport {
    enum How : int { Exited, Signaled, NotStarted, Stopped };
    How What = Stopped;
    int Value = 0;  // the exit status, the signal or the errno
};

// The descriptors of the keeper, the same in every one.
constexpr int KeeperReportFd = 3;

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

// Whether a file is there to run: 0, or why not.
int Runnable(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    return ::access(file.c_str(), X_OK) == 0 ? 0 : errno;
}

// The file a program name stands for, searched on PATH as a shell would
// when it has no slash; or why there is none to run. Found here and not
// by the keeper, so that the usual faults are told at once.
std::pair<std::string, int> ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program, Runnable(program)};
    const char* const search = std::getenv("PATH");
    const std::string path = search != nullptr && *search != '\0' ? search : "/usr/bin:/bin";
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string file = JoinPath(end == start ? "." : path.substr(start, end - start), program);
        if (Runnable(file) == 0) return {file, 0};
        if (end == path.size()) return {{}, ENOENT};
        start = end + 1;
    }
}

// --- The keeper: a forked copy of a process that may have threads, so
// only calls that are safe in a signal handler, and no allocation. ---

void Tell(const KeeperReport& report) { [[maybe_unused]] ssize_t ignored = ::write(KeeperReportFd, &report, sizeof report); }

// Kills every child of this process, which has one thread; false when
// /proc cannot tell which they are.
bool KillChildren() {
    const int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char bytes[512];
    pid_t child = 0;
    for (ssize_t got; (got = ::read(fd, bytes, sizeof bytes)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] >= '0' && bytes[i] <= '9') {
                child = child * 10 + (bytes[i] - '0');
            } else if (child > 0) {
                ::kill(child, SIGKILL);
                child = 0;
            }
        }
    }
    if (child > 0) ::kill(child, SIGKILL);
    ::close(fd);
    return true;
}

// Ends the program's group, then each child this process has taken over,
// round by round as their own children come to it, until none is left. A
// live child is always listed, so the blocking wait always has one that
// is dying to wait for.
void EndEverything(pid_t program) {
    // Not yet reaped, the program still holds its number: the group killed
    // is its own and no other.
    ::kill(-program, SIGKILL);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    for (;;) {
        const bool listed = KillChildren();
        const pid_t ended = ::waitpid(-1, nullptr, listed ? 0 : WNOHANG);
        if (ended < 0 && errno == EINTR) continue;
        if (ended <= 0) return;
    }
}

// Waits for the program to end, reaping on the way what else ends; gives
// how it ended, or Stopped on SIGTERM (the time limit, the run's end, the
// run's death). The program is left unreaped.
KeeperReport WaitForProgram(pid_t program) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGCHLD);
    sigaddset(&wake, SIGTERM);
    for (;;) {
        if (::sigwaitinfo(&wake, nullptr) == SIGTERM) return {};
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) break;
            if (info.si_pid == program)
                return {info.si_code == CLD_EXITED ? KeeperReport::Exited : KeeperReport::Signaled, info.si_status};
            ::waitpid(info.si_pid, nullptr, 0);
        }
    }
}

[[noreturn]] void Keep(pid_t run, const char* file, char* const argv[], char* const envp[], int output, int report) {
    // A session of its own, away from the terminal and its signals. Every
    // signal is blocked from the fork on: the run's handlers came along.
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::fcntl(output, F_DUPFD_CLOEXEC, 10);
    const int told = ::fcntl(report, F_DUPFD_CLOEXEC, 10);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::dup3(told, KeeperReportFd, O_CLOEXEC);
    if (::close_range(KeeperReportFd + 1, ~0U, 0) != 0)
        for (int fd = KeeperReportFd + 1; fd < 1024; ++fd) ::close(fd);
    // The run ended before the death signal was asked for.
    if (::getppid() != run) ::_exit(0);

    int exec_failed[2];
    if (::pipe2(exec_failed, O_CLOEXEC) != 0) {
        Tell({KeeperReport::NotStarted, errno});
        ::_exit(0);
    }
    const pid_t program = ::fork();
    if (program == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(file, argv, envp);
        const int error = errno;
        [[maybe_unused]] ssize_t ignored = ::write(exec_failed[1], &error, sizeof error);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::close(exec_failed[1]);
    if (program < 0) {
        Tell({KeeperReport::NotStarted, fork_error});
        ::_exit(0);
    }
    // Nothing to read once the program runs; its errno when it could not.
    int error = 0;
    if (::read(exec_failed[0], &error, sizeof error) == sizeof error) {
        ::waitpid(program, nullptr, 0);
        Tell({KeeperReport::NotStarted, error});
        ::_exit(0);
    }
    const KeeperReport how = WaitForProgram(program);
    EndEverything(program);
    Tell(how);
    ::_exit(0);
}

// Keeps the last so many bytes of an output, counting those left out.
void KeepTheEnd(std::string& kept, std::uint64_t& left_out, std::size_t most) {
    if (kept.size() <= most) return;
    const std::size_t cut = kept.size() - most;
    kept.erase(0, cut);
    left_out += cut;
}

// Reads what a pipe holds now into the kept end of its output.
void ReadAvailable(int fd, std::string& kept, std::uint64_t& left_out) {
    char bytes[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        kept.append(bytes, static_cast<std::size_t>(got));
        // Cut now and then, not at every read.
        if (kept.size() >= 2 * AlertProgram::KeptOutputBytes) KeepTheEnd(kept, left_out, AlertProgram::KeptOutputBytes);
    }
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
    for (Running& run : running_) {
        ::kill(run.Keeper, SIGTERM);
        while (::waitpid(run.Keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
        Finish(run);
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
    // All made before the fork: the keeper may not allocate.
    const auto [file, not_runnable] = ProgramFile(program_);
    if (not_runnable != 0) {
        Failed(program_ + ": " + std::strerror(not_runnable));
        return;
    }
    std::vector<std::string> environment = EnvironmentWith(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = program_;
    char* argv[] = {program.data(), nullptr};

    int output[2], report[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        Failed(program_ + ": " + std::strerror(errno));
        return;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        Failed(program_ + ": " + std::strerror(errno));
        ::close(output[0]);
        ::close(output[1]);
        return;
    }
    ::fcntl(output[0], F_SETPIPE_SZ, OutputPipeBytes);
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t run = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper == 0) Keep(run, file.c_str(), argv, envp.data(), output[1], report[1]);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(output[1]);
    ::close(report[1]);
    if (keeper < 0) {
        ::close(output[0]);
        ::close(report[0]);
        Failed(program_ + ": " + std::strerror(error));
        return;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    running_.push_back({keeper, now, output[0], report[0], {}});
}

void AlertProgram::TakeOutput(Running& run) { ReadAvailable(run.Output, run.Kept, run.LeftOut); }

std::string AlertProgram::Finish(Running& run) {
    // The keeper has ended, and everything the program started with it:
    // the pipe holds all there is.
    TakeOutput(run);
    KeeperReport how;
    const bool told = ::read(run.Report, &how, sizeof how) == sizeof how;
    ::close(run.Output);
    ::close(run.Report);
    KeepTheEnd(run.Kept, run.LeftOut, KeptOutputBytes);
    WriteLog(run);
    if (!told) return program_ + ": lost";
    switch (how.What) {
        case KeeperReport::Stopped:
            return program_ + ": still running after " + std::to_string(KillAfterMs / 1000) + " s, stopped";
        case KeeperReport::NotStarted:
            return program_ + ": " + std::strerror(how.Value);
        case KeeperReport::Signaled:
            return program_ + ": ended by signal " + std::to_string(how.Value);
        case KeeperReport::Exited:
            break;
    }
    return how.Value == 0 ? std::string() : program_ + ": failed with exit status " + std::to_string(how.Value);
}

void AlertProgram::WriteLog(const Running& run) {
    if (log_.empty() || (run.Kept.empty() && run.LeftOut == 0)) return;
    struct stat before {};
    if (::lstat(log_.c_str(), &before) == 0 && S_ISREG(before.st_mode) && before.st_size >= MostLogBytes)
        ::rename(log_.c_str(), (log_ + ".1").c_str());
    const std::string directory = SplitPath(log_).Directory;
    const int fd = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          StateFileMode(directory));
    if (fd < 0) return;
    struct stat file {};
    // One made before, by hand or by an older run, may be readable by all.
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        FitStateFileMode(fd, directory);
        std::string text;
        if (run.LeftOut > 0)
            text = "-- the first " + std::to_string(run.LeftOut) + " bytes of " + program_ +
                   "'s output are left out; the last " + std::to_string(run.Kept.size()) + " follow --\n";
        text += run.Kept;
        for (std::string_view rest = text; !rest.empty();) {
            const ssize_t written = ::write(fd, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    ::close(fd);
}

void AlertProgram::Failed(const std::string& why) {
    if (failing_) return;
    failing_ = true;
    failure_ = why;
}

std::string AlertProgram::Follow(std::int64_t now) {
    for (auto it = running_.begin(); it != running_.end();) {
        TakeOutput(*it);
        const pid_t ended = ::waitpid(it->Keeper, nullptr, WNOHANG);
        if (ended == 0) {
            if (!it->Stopped && now - it->Started >= KillAfterMs) {
                ::kill(it->Keeper, SIGTERM);
                it->Stopped = true;
            }
            ++it;
            continue;
        }
        if (const std::string failed = Finish(*it); !failed.empty())
            Failed(failed);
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
