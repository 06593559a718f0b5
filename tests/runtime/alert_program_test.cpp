// The sysop's program for an event: its environment, never a shell, its
// output in the log, the bound on how many run and for how long, and its
// failures told once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/alert_program.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

using Clock = std::chrono::steady_clock;
// Long enough for a loaded machine: the waits end as soon as what they
// wait for is so.
constexpr auto Patience = std::chrono::seconds(30);

// A script of the test's own, made runnable.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
    dir.Write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(dir.File(name).c_str(), 0755);
    return dir.File(name);
}

// Follows the programs on a clock that goes on as they run, until none
// runs; gives every failure told meanwhile.
std::string RunOut(AlertProgram& alerts, std::int64_t& now) {
    std::string told;
    for (const auto end = Clock::now() + Patience; Clock::now() < end;) {
        std::string failed = alerts.Follow(now);
        if (!failed.empty()) told += failed + "\n";
        if (alerts.WaitMs() < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now += 10;
    }
    return told;
}

std::vector<pid_t> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<pid_t> numbers;
    for (pid_t number; in >> number;) numbers.push_back(number);
    return numbers;
}

// The processes this test's program has started and not reaped.
std::vector<pid_t> OurChildren() {
    std::ifstream in("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    return Numbers(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The numbers in a file once it holds so many, within the patience.
std::vector<pid_t> WaitForNumbers(const TempDir& dir, const std::string& name, std::size_t count) {
    std::vector<pid_t> numbers;
    for (const auto end = Clock::now() + Patience; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (dir.Exists(name) && (numbers = Numbers(dir.Read(name))).size() >= count) break;
    return numbers;
}

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

}  // namespace

// A caller's name is only ever a name: the program gets it in its
// environment, no shell reads it, and nothing it says is run.
TEST(AlertProgram, TheEventIsInTheEnvironmentAndNeverRun) {
    TempDir dir;
    const std::string program =
        Script(dir, "alert", "printf '%s|%s|%s\\n' \"$QUILLO_EVENT\" \"$QUILLO_NODE\" \"$QUILLO_NAME\"; echo \"$#\"");
    AlertProgram alerts(program, dir.File("alert.log"));
    const std::string hostile = "$(touch " + dir.File("pwned") + ")`touch " + dir.File("pwned2") + "`";
    std::int64_t now = 0;
    alerts.Start({{"QUILLO_EVENT", "chat"}, {"QUILLO_NODE", "3"}, {"QUILLO_NAME", hostile}}, now);
    EXPECT_EQ(RunOut(alerts, now), "");
    EXPECT_EQ(dir.Read("alert.log"), "chat|3|" + hostile + "\n0\n") << "its output in the log, no arguments";
    EXPECT_FALSE(dir.Exists("pwned"));
    EXPECT_FALSE(dir.Exists("pwned2"));
    struct stat log {};
    ASSERT_EQ(::stat(dir.File("alert.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0600u);
}

// What goes wrong is told once, until a run goes well again.
TEST(AlertProgram, FailuresAreToldOnce) {
    TempDir dir;
    std::int64_t now = 0;
    {
        AlertProgram failing(Script(dir, "fails", "exit 3"), dir.File("log"));
        failing.Start({}, now);
        failing.Start({}, now);
        EXPECT_EQ(RunOut(failing, now), dir.File("fails") + ": failed with exit status 3\n");
    }
    {
        AlertProgram missing(dir.File("nowhere"), dir.File("log"));
        missing.Start({}, now);
        EXPECT_NE(missing.Follow(now).find(dir.File("nowhere") + ": "), std::string::npos);
    }
    {
        // Fails, then goes well, then fails again: told twice.
        const std::string flag = dir.File("flag");
        AlertProgram sometimes(Script(dir, "sometimes", "test -e " + flag), dir.File("log"));
        sometimes.Start({}, now);
        EXPECT_NE(RunOut(sometimes, now), "");
        dir.Write("flag", "");
        sometimes.Start({}, now);
        EXPECT_EQ(RunOut(sometimes, now), "");
        std::filesystem::remove(flag);
        sometimes.Start({}, now);
        EXPECT_NE(RunOut(sometimes, now), "");
    }
}

// One that hangs is stopped after its time; four at most run at once,
// the rest wait their turn.
TEST(AlertProgram, AtMostFourAtOnceAndNoneForEver) {
    TempDir dir;
    AlertProgram alerts(Script(dir, "slow", "sleep 30 & wait"), dir.File("log"));
    std::int64_t now = 0;
    for (int event = 0; event < 6; ++event) alerts.Start({}, now);
    EXPECT_EQ(OurChildren().size(), static_cast<std::size_t>(AlertProgram::MostAtOnce));
    EXPECT_EQ(alerts.Follow(now), "");
    EXPECT_EQ(OurChildren().size(), static_cast<std::size_t>(AlertProgram::MostAtOnce));
    // Past their time: the four are stopped, the two waiting start, and
    // are stopped in their turn.
    now += AlertProgram::KillAfterMs;
    std::string told;
    for (const auto end = Clock::now() + Patience; Clock::now() < end && OurChildren().size() != 2;) {
        told += alerts.Follow(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(told, dir.File("slow") + ": still running after 10 s, stopped") << "told once";
    now += AlertProgram::KillAfterMs;
    RunOut(alerts, now);
    EXPECT_EQ(alerts.WaitMs(), -1) << "every one stopped, the waiting ones too";
    EXPECT_TRUE(OurChildren().empty());
}

// Whatever a program starts ends with it: a child in its group, one in a
// session of its own, and the grandchild of a double fork, whose parent
// ended long before; when the program ends by itself, when its time is
// up, and when the run ends first.
TEST(AlertProgram, NothingItStartsOutlivesIt) {
    const std::string left_behind =
        "sleep 300 & echo $! >> \"$PIDS\"\n"
        "setsid sh -c 'echo $$ >> \"$PIDS\"; exec sleep 301' &\n"
        "(sh -c 'echo $$ >> \"$PIDS\"; exec sleep 302' &)\n"
        "while [ \"$(wc -l < \"$PIDS\")\" -lt 3 ]; do sleep 0.01; done\n";
    enum class End { ByItself, TimeUp, RunEnds };
    const struct {
        const char* Name;
        End How;
        const char* Then;
        const char* Told;
    } cases[] = {
        {"ends by itself", End::ByItself, "exit 0", ""},
        {"its time is up", End::TimeUp, "sleep 30", ": still running after 10 s, stopped\n"},
        {"the run ends", End::RunEnds, "sleep 30", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string program = Script(dir, "leaves", left_behind + c.Then);
        auto alerts = std::make_unique<AlertProgram>(program, dir.File("log"));
        std::int64_t now = 0;
        alerts->Start({{"PIDS", dir.File("pids")}}, now);
        const std::vector<pid_t> pids = WaitForNumbers(dir, "pids", 3);
        ASSERT_EQ(pids.size(), 3u);
        std::string told;
        if (c.How == End::TimeUp) now += AlertProgram::KillAfterMs;
        if (c.How == End::RunEnds)
            alerts.reset();
        else
            told = RunOut(*alerts, now);
        EXPECT_EQ(told, *c.Told ? program + c.Told : "");
        for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << pid;
        EXPECT_TRUE(OurChildren().empty());
    }
}

// A program that writes without end fills no disk: the log keeps the end
// of each run's output and says how much came before, is moved aside once
// large, and is private whatever it was.
TEST(AlertProgram, TheLogKeepsTheEndOfEachRunPrivately) {
    TempDir dir;
    dir.Write("log", "before\n");
    ::chmod(dir.File("log").c_str(), 0644);
    const std::string program =
        Script(dir, "chatty", "head -c 3000000 /dev/zero | tr '\\0' x; echo; echo \"end of $QUILLO_EVENT\"");
    AlertProgram alerts(program, dir.File("log"));
    std::int64_t now = 0;
    alerts.Start({{"QUILLO_EVENT", "one"}}, now);
    alerts.Start({{"QUILLO_EVENT", "two"}}, now);
    EXPECT_EQ(RunOut(alerts, now), "");
    const std::size_t kept = AlertProgram::KeptOutputBytes;
    auto run = [&](const std::string& event) {
        const std::string end = "x\nend of " + event + "\n";
        return "-- the first " + std::to_string(3000000 + end.size() - 1 - kept) + " bytes of " + program +
               "'s output are left out; the last " + std::to_string(kept) + " follow --\n" +
               std::string(kept - end.size(), 'x') + end;
    };
    const std::string log = dir.Read("log");
    EXPECT_TRUE(log == "before\n" + run("one") + run("two") || log == "before\n" + run("two") + run("one"))
        << log.size() << " bytes: " << log.substr(0, 200);
    EXPECT_EQ(ModeOf(dir.File("log")), 0600u);

    dir.Write("log", std::string(AlertProgram::MostLogBytes, 'o'));
    alerts.Start({{"QUILLO_EVENT", "three"}}, now);
    EXPECT_EQ(RunOut(alerts, now), "");
    EXPECT_TRUE(dir.Read("log") == run("three")) << dir.Read("log").substr(0, 200);
    EXPECT_TRUE(dir.Read("log.1") == std::string(AlertProgram::MostLogBytes, 'o'));
}

// The log's own directory is the program's alone: private even when it
// was not; the one above it is the user's and stays as it is.
TEST(AlertProgram, TheDefaultLogIsInAPrivateStateDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path / "state" / "quillomatic");
    ::chmod(dir.File("state/quillomatic").c_str(), 0755);
    ::chmod(dir.File("state").c_str(), 0755);
    EnvironmentScope state{{"XDG_STATE_HOME", dir.File("state")}};
    EXPECT_EQ(AlertProgram::DefaultLog(), dir.File("state/quillomatic/on-event.log"));
    EXPECT_EQ(ModeOf(dir.File("state/quillomatic")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("state")), 0755u);
}

TEST(AlertProgram, NoProgramRunsNothing) {
    AlertProgram none("", "");
    EXPECT_FALSE(none.On());
    none.Start({{"QUILLO_EVENT", "chat"}}, 0);
    EXPECT_EQ(none.WaitMs(), -1);
    EXPECT_EQ(none.Follow(0), "");
}

}  // namespace quill
