// The modes of the shell that follow the board until they are told to end
// (--watch, --serve): SIGINT and SIGTERM taken from a descriptor, the
// board's watch waited on beside it, each look handed on.
#pragma once

#include <cstdint>
#include <csignal>
#include <functional>
#include <string>

#include "bbs/board_watch.h"
#include "runtime/alert_program.h"

namespace quill {

// Milliseconds on a clock that only goes forward.
std::int64_t MonotonicMs();

// SIGINT and SIGTERM blocked and read from a descriptor from now on, in
// every thread started after; SIGPIPE ignored, so that a closed pipe is a
// failed write. Put back at the end.
class EndingSignals {
public:
    EndingSignals();
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    sigset_t before_{};
};

// What a look at the board says on standard error: its notice, and what
// is wrong with the files when that changed ("the BBS's files can be read
// again" when it ended); trouble is what was last said.
void ReportBoardTrouble(const BoardWatch& watch, const BoardUpdate& update, std::string& trouble);

// Follows the board until a signal comes or follow gives false; the alert
// program, when there is one, is followed too and its failures reported.
void FollowBoard(BoardWatch& watch, const EndingSignals& signals,
                 const std::function<bool(const BoardUpdate&)>& follow, AlertProgram* alerts = nullptr);

}  // namespace quill
