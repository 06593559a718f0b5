// The sysop's own program for an event (--on-event=PROGRAM): a desktop
// notice, a push to a phone. It is run directly, never through a shell, so
// that nothing of the event it is told (a caller's name such as
// "$(reboot)") is ever read as a command; with no arguments, the event in
// its environment; detached from the terminal, its output appended to a
// log file and never shown on the screen; at most four at once, each
// killed after ten seconds. Its failures are told, never the end of the
// run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace quill {

class AlertProgram {
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    static constexpr int MostAtOnce = 4;
    static constexpr int KillAfterMs = 10'000;
    // Events waiting for a free place; more are dropped.
    static constexpr std::size_t MostWaiting = 16;

    // No program: Start does nothing. log is where its output goes.
    AlertProgram(std::string program, std::string log);
    ~AlertProgram();
    AlertProgram(const AlertProgram&) = delete;
    AlertProgram& operator=(const AlertProgram&) = delete;

    bool On() const { return !program_.empty(); }

    // Where the output goes unless told: on-event.log in the program's
    // state directory, made as needed; none when there is none.
    static std::string DefaultLog();

    // Runs the program with these settings added to its environment, now or
    // once a place is free.
    void Start(Settings settings, std::int64_t now);

    // Reaps the programs that ended, kills those past their time, starts
    // those waiting. Gives what went wrong since the last call, once: the
    // first failure after a run that went well.
    std::string Follow(std::int64_t now);

    // How long a wait may last before Follow is to be called: a tenth of a
    // second while a program runs, -1 while none does.
    int WaitMs() const;

private:
    struct Running {
        pid_t Pid;
        std::int64_t Started;
        bool Killed = false;
    };
    void Launch(const Settings& settings, std::int64_t now);
    void Failed(const std::string& why);

    std::string program_, log_;
    std::vector<Running> running_;
    std::deque<Settings> waiting_;
    std::string failure_;
    bool failing_ = false;  // a failure was told and no run went well since
};

}  // namespace quill
