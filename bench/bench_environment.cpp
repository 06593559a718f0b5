// Every benchmark that starts the program runs it apart from the user's own
// state and configuration and the machine's: the history and the alert log are the build tree's, one directory
// a run, begun empty and removed at its end, so that neither the figures
// nor the user's history depend on the other.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Apart {
    Apart() : State(std::string(QUILL_BENCH_STATE) + "/" + std::to_string(::getpid())) {
        std::error_code ignored;
        std::filesystem::remove_all(State, ignored);
        ::unsetenv("QUILLO_LOG");
        ::unsetenv("QUILLO_STATE");
        ::setenv("XDG_STATE_HOME", State.c_str(), 1);
        // Nor the machine's configuration, or the user's.
        ::setenv("QUILLO_SYSTEM_CONFIG", "", 1);
        ::setenv("XDG_CONFIG_HOME", (State / "config").c_str(), 1);
    }
    ~Apart() {
        std::error_code ignored;
        std::filesystem::remove_all(State, ignored);
    }
    std::filesystem::path State;
};

const Apart apart;

}  // namespace
