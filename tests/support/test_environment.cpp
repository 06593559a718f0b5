// Every test program, and every program a test starts, runs apart from the
// user's own state: no history is kept unless a test names a log of its
// own (QUILLO_LOG), and the state directory is the build tree's.
#include <cstdlib>

namespace {

const bool Apart = [] {
    ::setenv("QUILLO_LOG", "", 1);
    ::setenv("XDG_STATE_HOME", QUILL_TEST_STATE, 1);
    return true;
}();

}  // namespace
