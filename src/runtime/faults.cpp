/*
 * Parses a comma-separated setting once, at the first check, into one flag per table row; PollFds
 * consults its flag before each wait.
 */
#include "runtime/faults.h"

#include <cerrno>
#include <iterator>
#include <string>
#include <string_view>

#include "runtime/settings.h"

namespace quill {

namespace {

struct NamedFault {
    std::string_view Name;
    Fault What;
};

constexpr NamedFault Faults[] = {
    {"poll", Fault::PollFails},
    {"store-full", Fault::StoreFull},
};

// Global: the faults are the process's, read from its environment once.
struct InjectedFaults {
    // On[i] belongs to Faults[i], so both are indexed alike.
    bool On[std::size(Faults)] = {};
    InjectedFaults() {
        std::string list = Setting("QUILLO_FAULT");
        std::string_view rest = list;
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string_view name = rest.substr(0, comma);
            // Names must match exactly: "poll, store-full" sets only On[0], as the second piece
            // keeps its leading space. Unknown or empty pieces set nothing.
            for (std::size_t i = 0; i < std::size(Faults); ++i)
                if (Faults[i].Name == name) On[i] = true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
};

const InjectedFaults& TheFaults() {
    static const InjectedFaults faults;
    return faults;
}

}  // namespace

bool Injected(Fault fault) {
    for (std::size_t i = 0; i < std::size(Faults); ++i)
        if (Faults[i].What == fault) return TheFaults().On[i];
    // A Fault with no row in the table counts as not injected.
    return false;
}

int PollFds(pollfd* fds, nfds_t count, int timeout_ms) {
    if (Injected(Fault::PollFails)) {
        // Set as a failing poll would; the revents fields stay untouched.
        errno = ENOMEM;
        return -1;
    }
    return poll(fds, count, timeout_ms);
}

}  // namespace quill
