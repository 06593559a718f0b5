// The sysop's program for an event: its environment, never a shell, its
// output in the log, the bound on how many run and for how long, and its
// failures told once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/alert_program.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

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
    for (int step = 0; step < 300; ++step) {
        std::string failed = alerts.Follow(now);
        if (!failed.empty()) told += failed + "\n";
        if (alerts.WaitMs() < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now += 10;
    }
    return told;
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

// One that hangs is stopped after its time, its children with it; four
// at most run at once, the rest wait their turn.
TEST(AlertProgram, AtMostFourAtOnceAndNoneForEver) {
    TempDir dir;
    const std::string marks = dir.File("marks");
    AlertProgram alerts(Script(dir, "slow", "echo start >> " + marks + "; sleep 30 & wait"), dir.File("log"));
    std::int64_t now = 0;
    for (int event = 0; event < 6; ++event) alerts.Start({}, now);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(alerts.Follow(now), "");
    {
        std::ifstream in(marks);
        int started = 0;
        for (std::string line; std::getline(in, line);) ++started;
        EXPECT_EQ(started, AlertProgram::MostAtOnce);
    }
    // Past their time: the four are stopped, the two waiting start; then
    // those too.
    std::string told;
    for (int round = 0; round < 2; ++round) {
        now += AlertProgram::KillAfterMs;
        for (int step = 0; step < 100 && told.find('\n') == std::string::npos; ++step) {
            told += alerts.Follow(now) + "\n";
            if (told == "\n") told.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_NE(told.find("still running after 10 s, stopped"), std::string::npos) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
    for (int step = 0; step < 100 && alerts.WaitMs() >= 0; ++step) {
        alerts.Follow(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(alerts.WaitMs(), -1) << "every one stopped, the waiting ones too";
}

TEST(AlertProgram, NoProgramRunsNothing) {
    AlertProgram none("", "");
    EXPECT_FALSE(none.On());
    none.Start({{"QUILLO_EVENT", "chat"}}, 0);
    EXPECT_EQ(none.WaitMs(), -1);
    EXPECT_EQ(none.Follow(0), "");
}

}  // namespace quill
