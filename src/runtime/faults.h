// Faults the tests inject into the real program, where nothing from
// outside could make them happen on cue. QUILLO_FAULT names them, comma
// separated; unset, none is injected and each check is a test of a flag
// read once.
//
//   poll        every wait on the terminal fails (ENOMEM), as a broken
//               descriptor or a kernel out of memory makes it fail
//   store-full  the board's store cannot grow, as on a full disk where
//               no tmpfs can be mounted to fill
#pragma once

#include <poll.h>

namespace quill {

enum class Fault { PollFails, StoreFull };

bool Injected(Fault fault);

// poll(2), unless PollFails is injected.
int PollFds(pollfd* fds, nfds_t count, int timeout_ms);

}  // namespace quill
