// The terminal's signal handlers come and go without a trace: what handled
// a signal before the run handles it again after.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "terminal/terminal_signals.h"

namespace quill {

namespace {

// The C library marks every action it sets with its own return trampoline
// (Linux's SA_RESTORER, which its headers keep to themselves); a signal
// never set before has no mark.
constexpr int LibraryFlags = 0x04000000;

void CallersOwn(int) {}
void CallersOwnWithInfo(int, siginfo_t*, void*) {}

struct sigaction ActionOf(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action;
}

void Install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGUSR1);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

TEST(TerminalSignals, TheHandlersFoundAtStartAreBackAfterwards) {
    // A caller's own handler, an ignored signal, one with siginfo, and the
    // defaults of the rest.
    Install(SIGINT, CallersOwn, SA_RESTART);
    Install(SIGHUP, SIG_IGN, 0);
    Install(SIGTSTP, SIG_IGN, 0);
    struct sigaction with_info {};
    with_info.sa_sigaction = CallersOwnWithInfo;
    sigemptyset(&with_info.sa_mask);
    with_info.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &with_info, nullptr);
    Install(SIGWINCH, SIG_DFL, 0);

    const int signals[] = {SIGINT,  SIGHUP,  SIGTSTP, SIGSEGV, SIGWINCH, SIGTERM,  SIGCONT,
                           SIGABRT, SIGUSR1, SIGALRM, SIGXCPU, SIGPIPE,  SIGXFSZ, SIGRTMIN};
    struct sigaction before[std::size(signals)];
    for (std::size_t i = 0; i < std::size(signals); ++i) before[i] = ActionOf(signals[i]);

    CatchSignals();
    for (std::size_t i = 0; i < std::size(signals); ++i)
        EXPECT_NE(ActionOf(signals[i]).sa_handler, before[i].sa_handler) << strsignal(signals[i]) << " caught";
    ReleaseSignals();

    for (std::size_t i = 0; i < std::size(signals); ++i) {
        SCOPED_TRACE(strsignal(signals[i]));
        struct sigaction after = ActionOf(signals[i]);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler);
        EXPECT_EQ(after.sa_flags & ~LibraryFlags, before[i].sa_flags & ~LibraryFlags);
        EXPECT_EQ(sigismember(&after.sa_mask, SIGUSR1), sigismember(&before[i].sa_mask, SIGUSR1));
    }
    EXPECT_EQ(ActionOf(SIGSEGV).sa_sigaction, CallersOwnWithInfo);
    EXPECT_EQ(ActionOf(SIGHUP).sa_handler, SIG_IGN);
}

// A write that a file-size limit refuses, or one into a closed pipe, must
// fail and say so, not end the run; and an end signal must not restart a
// write that a stalled terminal holds.
TEST(TerminalSignals, LimitsAndClosedPipesAreIgnoredAndEndSignalsRestartNothing) {
    CatchSignals();
    for (int signal : {SIGPIPE, SIGXFSZ}) EXPECT_EQ(ActionOf(signal).sa_handler, SIG_IGN) << strsignal(signal);
    for (int signal : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGRTMAX})
        EXPECT_EQ(ActionOf(signal).sa_flags & SA_RESTART, 0) << strsignal(signal);
    ReleaseSignals();
}

}  // namespace

}  // namespace quill
