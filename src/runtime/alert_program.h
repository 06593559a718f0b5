// The sysop's own program for an event (--on-event=PROGRAM): a desktop
// notice, a push to a phone. It is run directly, never through a shell, so
// that nothing of the event it is told (a caller's name such as
// "$(reboot)") is ever read as a command; with no arguments, the event in
// its environment; detached from the terminal, the last part of its output
// appended to a log file and never shown on the screen; at most four at
// once, each stopped after ten seconds. Its failures are told, never the
// end of the run.
//
// Nothing it starts outlives it. Each run has a keeper: a process of ours
// that starts the program in a session of its own and is its children's
// subreaper (PR_SET_CHILD_SUBREAPER), so that whatever the program leaves
// behind, in its process group or not (setsid, a double fork), becomes the
// keeper's child once its parent ends. When the program ends, at its time
// limit, or when the run ends, the keeper kills its group and then every
// child it has, round by round, until it has none. A cgroup would say the
// same with less work, but a program of the user's may make one only
// where systemd has delegated a subtree to it, which a plain login, a
// container or a system service seldom has; a subreaper works for every
// process on every Linux since 3.4.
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
    // The end of a run's output that the log keeps; what came before is
    // left out, and the log says how much.
    static constexpr std::size_t KeptOutputBytes = 16 * 1024;
    // A log this large is moved aside (to LOG.1) before the next run's
    // output: the two together stay within about twice this.
    static constexpr std::int64_t MostLogBytes = 1024 * 1024;

    // No program: Start does nothing. log is where its output goes; none
    // for empty.
    AlertProgram(std::string program, std::string log);
    // Stops the programs still running, their children with them.
    ~AlertProgram();
    AlertProgram(const AlertProgram&) = delete;
    AlertProgram& operator=(const AlertProgram&) = delete;

    bool On() const { return !program_.empty(); }

    // Where the output goes unless told: on-event.log in the program's
    // state directory, made as needed and kept private (0700); none when
    // there is none.
    static std::string DefaultLog();

    // Runs the program with these settings added to its environment, now or
    // once a place is free.
    void Start(Settings settings, std::int64_t now);

    // Takes the programs' output, reaps the programs that ended, stops
    // those past their time, starts those waiting. Gives what went wrong
    // since the last call, once: the first failure after a run that went
    // well.
    std::string Follow(std::int64_t now);

    // How long a wait may last before Follow is to be called: a tenth of a
    // second while a program runs, -1 while none does.
    int WaitMs() const;

private:
    struct Running {
        pid_t Keeper;
        std::int64_t Started;
        int Output;  // the program's standard output and error, for reading
        int Report;  // the keeper's last word: how the program ended
        std::string Kept;
        std::uint64_t LeftOut = 0;
        bool Stopped = false;
    };
    void Launch(const Settings& settings, std::int64_t now);
    void TakeOutput(Running& run);
    // The run's output to the log, its descriptors closed; what went wrong
    // with the program, empty when nothing did.
    std::string Finish(Running& run);
    void WriteLog(const Running& run);
    void Failed(const std::string& why);

    std::string program_, log_;
    std::vector<Running> running_;
    std::deque<Settings> waiting_;
    std::string failure_;
    bool failing_ = false;  // a failure was told and no run went well since
};

}  // namespace quill
