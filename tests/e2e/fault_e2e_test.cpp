// The real program under the faults a sysop's system brings: signals at
// the moments that matter, and a file-size limit during F10. After each,
// the terminal is the shell's again or still the program's, the exit code
// says what happened, no temporary file is left, and where the run goes
// on, the message typed is kept.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 1, "", 1843};

const std::string Typed = "Hello node three.";
const std::string F9 = "\033[20~", F10 = "\033[21~";

struct FaultTest : ::testing::Test {
    TempDir Bbs;

    FaultTest() { WriteBbs(Bbs, {Ada}); }

    // The program, run by a shell command when one is given.
    std::unique_ptr<TerminalSession> Start(const std::string& shell_command = {}) {
        std::vector<std::string> argv = {QUILLOMATIC};
        if (!shell_command.empty()) argv = {"/bin/sh", "-c", shell_command, QUILLOMATIC};
        auto s = std::make_unique<TerminalSession>(
            argv, std::vector<std::string>{"TERM=xterm-256color", "ESCDELAY=25", "RA=" + Bbs.Path.string()});
        EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }

    // Every file in the message directory: the message, and nothing else.
    std::vector<std::string> MessageFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Bbs.Path / "msg"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The frame line may say so from an earlier send already: the file
    // says when this one is done.
    void ExpectSentWhole(const std::string& text) {
        const std::string wanted = NodeMessageFile({text});
        for (int waited = 0; waited < 5000 && Bbs.Read("msg/NODE3.RA") != wanted; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Bbs.Read("msg/NODE3.RA"), wanted);
        EXPECT_EQ(MessageFiles(), std::vector<std::string>{"NODE3.RA"});
    }
};

void TypeLine(TerminalSession& s, const std::string& text, const std::string& shown) {
    s.Send(text);
    ASSERT_TRUE(s.WaitForRow(4, "        │" + shown)) << s.RowText(4);
}

// The moments of a send where a signal may come.
enum class Moment { NodePrompt, Editor, F10, FileNamePrompt };

const char* NameOf(Moment moment) {
    switch (moment) {
    case Moment::NodePrompt: return "NodePrompt";
    case Moment::Editor: return "Editor";
    case Moment::F10: return "F10";
    case Moment::FileNamePrompt: return "FileNamePrompt";
    }
    return "";
}

void PrintTo(Moment moment, std::ostream* out) { *out << NameOf(moment); }

// From the monitor to the moment; F10 is pressed, not waited for, so the
// signal comes while it is taken.
void GoTo(TerminalSession& s, Moment moment) {
    if (moment == Moment::NodePrompt) {
        s.Send("S");
        ASSERT_TRUE(s.WaitForText(" Send To Node ")) << s.RowText(16);
        s.WaitQuiet();
        return;
    }
    OpenEditor(s, "3");
    TypeLine(s, Typed, Typed);
    if (moment == Moment::FileNamePrompt) {
        s.Send(F9);
        ASSERT_TRUE(s.WaitForText("Filename: ")) << s.RowText(19);
        s.WaitQuiet();
    }
    if (moment == Moment::F10) s.Send(F10);
}

// From the moment on as the sysop would: the message finished and sent.
void FinishTheMessage(TerminalSession& s, Moment moment) {
    if (moment == Moment::NodePrompt) {
        s.Send("3\r");
        ASSERT_TRUE(s.WaitForText("F10: Send Message")) << s.RowText(20);
        TypeLine(s, Typed, Typed);
    }
    if (moment == Moment::F10) {
        ASSERT_TRUE(s.WaitForText(" Message Sent to Node 3!")) << s.RowText(19);
    }
    if (moment == Moment::FileNamePrompt) {
        s.Send("\033");
        ASSERT_TRUE(s.WaitForText("F10: Send Message")) << s.RowText(20);
    }
    TypeLine(s, " More.", Typed + " More.");
    s.Send(F10);
    ASSERT_TRUE(s.WaitForText(" Message Sent to Node 3!")) << s.RowText(19);
}

// What a signal does to the run.
enum class Effect { EndsTheRun, Crashes, Ignored };

struct SignalCase {
    int Signal;
    Effect What;
};

// The signals a system sends unasked: a logout, a shutdown, a stray kill
// from a script, a CPU or file-size limit, a closed pipe.
const SignalCase Signals[] = {
    {SIGTERM, Effect::EndsTheRun}, {SIGHUP, Effect::EndsTheRun},  {SIGUSR1, Effect::EndsTheRun},
    {SIGALRM, Effect::EndsTheRun}, {SIGXCPU, Effect::Crashes},    {SIGQUIT, Effect::Crashes},
    {SIGPIPE, Effect::Ignored},    {SIGXFSZ, Effect::Ignored},
};

std::string NameOf(const SignalCase& c) { return std::string("SIG") + sigabbrev_np(c.Signal); }

void PrintTo(const SignalCase& c, std::ostream* out) { *out << NameOf(c); }

// Each moment and signal a case of its own: a run each, side by side.
struct SignalAtMoment : FaultTest, ::testing::WithParamInterface<std::tuple<Moment, SignalCase>> {};

// A signal whose default ends a process ends the run through the restore,
// with 128 + the signal: by the program's own end, or, for one that dumps
// core, by the signal itself. SIGPIPE and SIGXFSZ change nothing.
TEST_P(SignalAtMoment, EndsTheRunRestoredOrChangesNothing) {
    const auto& [moment, c] = GetParam();
    auto s = Start();
    GoTo(*s, moment);
    s->Signal(c.Signal);
    if (c.What == Effect::Ignored) {
        EXPECT_TRUE(s->WaitQuiet());
        EXPECT_TRUE(s->AltScreen());
        EXPECT_FALSE(s->Cooked());
        FinishTheMessage(*s, moment);
        ExpectSentWhole(Typed + " More.");
        s->Send("\033");
        ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
        s->Send("Q");
        EXPECT_EQ(s->WaitExit(), 0);
    } else {
        EXPECT_EQ(s->WaitExit(), 128 + c.Signal);
        // A send under way when the signal came went out whole.
        for (const std::string& name : MessageFiles()) EXPECT_EQ(name, "NODE3.RA");
    }
    ExpectTerminalRestored(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalAtMoment,
    ::testing::Combine(::testing::Values(Moment::NodePrompt, Moment::Editor, Moment::F10, Moment::FileNamePrompt),
                       ::testing::ValuesIn(Signals)),
    [](const ::testing::TestParamInfo<SignalAtMoment::ParamType>& info) {
        return NameOf(std::get<0>(info.param)) + std::string("_") + NameOf(std::get<1>(info.param));
    });

// Ctrl-\\ typed in the editor is a key like any other without a command:
// the text stays and goes out with what follows. Only a SIGQUIT from
// outside ends the run (above).
TEST_F(FaultTest, CtrlBackslashInTheEditorKeepsTheText) {
    auto s = Start();
    GoTo(*s, Moment::Editor);
    s->Send("\x1c");
    EXPECT_TRUE(s->WaitQuiet());
    EXPECT_TRUE(s->AltScreen());
    EXPECT_TRUE(s->WaitForRow(4, "        │" + Typed, 0)) << s->RowText(4);
    FinishTheMessage(*s, Moment::Editor);
    ExpectSentWhole(Typed + " More.");
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("\x1cQ");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

// A limit on the size of files (ulimit -f) refuses the send: it says so,
// leaves nothing behind, and the message goes out whole once the limit is
// lifted.
TEST_F(FaultTest, AFileSizeLimitAtF10RefusesTheSendAndKeepsTheMessage) {
    auto s = Start("ulimit -S -f 0; exec \"$0\"");
    OpenEditor(*s, "3");
    TypeLine(*s, Typed, Typed);
    s->Send(F10);
    ASSERT_TRUE(s->WaitForText(" NOT SENT - cannot write ")) << s->RowText(19);
    s->WaitQuiet();
    EXPECT_EQ(MessageFiles(), std::vector<std::string>{});
    EXPECT_TRUE(s->AltScreen());
    EXPECT_FALSE(s->Cooked());
    EXPECT_TRUE(s->WaitForRow(4, "        │" + Typed, 0)) << s->RowText(4);

    rlimit lifted{};
    ASSERT_EQ(prlimit(s->Pid(), RLIMIT_FSIZE, nullptr, &lifted), 0);
    lifted.rlim_cur = lifted.rlim_max;
    ASSERT_EQ(prlimit(s->Pid(), RLIMIT_FSIZE, &lifted, nullptr), 0);
    s->Send(F10);
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    ExpectSentWhole(Typed);
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectTerminalRestored(*s);
}

}  // namespace

}  // namespace quill
