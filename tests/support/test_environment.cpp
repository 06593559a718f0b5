// Every test program, and every program a test starts, runs apart from the
// user's own state and the machine's configuration: no history is kept
// unless a test names a log of its own (QUILLO_LOG), the state directory
// is the build tree's, and no configuration file is read unless a test
// writes one (the user's, in the build tree, or QUILLO_SYSTEM_CONFIG).
#include <cstdlib>

namespace {

const bool Apart = [] {
    ::setenv("QUILLO_LOG", "", 1);
    ::setenv("XDG_STATE_HOME", QUILL_TEST_STATE, 1);
    ::setenv("XDG_CONFIG_HOME", QUILL_TEST_CONFIG, 1);
    ::setenv("QUILLO_SYSTEM_CONFIG", "", 1);
    ::unsetenv("QUILLO_STATE");
    return true;
}();

}  // namespace
