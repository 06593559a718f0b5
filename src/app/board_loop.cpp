/*
 * Runs the loop that waits on the ending signals and the board together, and hands each look at
 * the board to the caller. One poll covers both descriptors and the nearest deadline, so the loop
 * sleeps until there is something to do.
 */
#include "app/board_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/shell_output.h"
#include "common/types.h"

namespace quill {

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

EndingSignals::EndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before_);
    ::signal(SIGPIPE, SIG_IGN);
    // The signals are blocked by now, as signalfd needs: an unblocked one would still take its
    // default action.
    fd_ = ::signalfd(-1, &ending, SFD_CLOEXEC);
}

EndingSignals::~EndingSignals() {
    if (fd_ >= 0) ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void ReportBoardTrouble(const BoardWatch& watch, const BoardUpdate& update, std::string& trouble) {
    if (!update.Notice.empty()) ReportProblem(update.Notice);
    // Compared with what was last said, so that a lasting trouble is told once and its end, an
    // empty text, once too.
    if (update.Trouble && watch.Trouble() != trouble) {
        trouble = watch.Trouble();
        ReportProblem(trouble.empty() ? "the BBS's files can be read again" : trouble);
    }
}

void FollowBoard(BoardWatch& watch, const EndingSignals& signals,
                 const std::function<bool(const BoardUpdate&)>& follow, AlertProgram* alerts) {
    for (;;) {
        const std::int64_t now = MonotonicMs();
        const int fd = watch.Fd(now);
        // Without an alert program its wait is -1, which sets no deadline.
        const int ms = SoonerWait(watch.WaitMs(now), alerts ? alerts->WaitMs() : -1);
        // The signals stand first, so that the board's entry can be left out by count when it has
        // no descriptor.
        pollfd waits[2] = {{signals.Fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        // An interrupted poll leaves revents at zero, so the loop goes on to an ordinary look.
        if (::poll(waits, fd >= 0 ? 2 : 1, ms) < 0 && errno != EINTR) return;
        if (waits[0].revents != 0) {
            // Taken, so that it is not delivered again once unblocked.
            signalfd_siginfo taken;
            [[maybe_unused]] ssize_t read = ::read(signals.Fd(), &taken, sizeof taken);
            return;
        }
        // Reached after a timeout as well as after a change, since the watch also works by the
        // clock.
        if (!follow(watch.Follow(MonotonicMs()))) return;
        if (alerts)
            if (std::string failed = alerts->Follow(MonotonicMs()); !failed.empty()) ReportProblem(failed);
    }
}

}  // namespace quill
