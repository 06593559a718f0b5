#include "screen/keys.h"

#include "console/console.h"

namespace quill {

namespace {

// Long enough to cost next to nothing while the sysop is not typing,
// short enough that what the idle routine draws stays current.
constexpr int IdleWaitMs = 50;

}  // namespace

KeyCode ReadKeyIdle(const IdleRoutine& idle) {
    while (!KeyPressed()) {
        idle();
        WaitForKey(IdleWaitMs);
    }
    const std::uint8_t first = ReadKey();
    if (first == 0 && KeyPressed()) return ExtendedCode(ReadKey());
    return first;
}

void NoIdle() {}

void WaitAnyKey() { ReadKeyIdle(NoIdle); }

}  // namespace quill
