#include "draw/key_reading.h"

#include "console/console.h"

namespace quill {

namespace {

// Long enough to cost next to nothing while the sysop is not typing,
// short enough that what the idle routine draws stays current.
constexpr int IdleWaitMs = 50;
constexpr int UntilAKey = -1;

int WaitAfter(IdleAfter after) {
    switch (after) {
    case IdleAfter::NextKey: return UntilAKey;
    case IdleAfter::CallAgainSoon: return IdleWaitMs;
    case IdleAfter::CallOncePaused: return KeysPauseMs;
    }
    return UntilAKey;
}

// Counted here, where the field editors and WaitAnyKey read their keys:
// the editor's notices last until the next key, whichever of them reads it.
std::uint64_t keys_read = 0;

}  // namespace

KeyCode ReadKeyIdle(const IdleRoutine& idle) {
    while (!KeyPressed()) WaitForKey(WaitAfter(idle()));
    const std::uint8_t first = ReadKey();
    ++keys_read;
    if (first == 0 && KeyPressed()) return ExtendedCode(ReadKey());
    return first;
}

std::uint64_t KeysRead() { return keys_read; }

IdleAfter NoIdle() { return IdleAfter::NextKey; }

void WaitAnyKey() { ReadKeyIdle(NoIdle); }

void DropRestOfBurst() {
    std::int64_t last = NowMs();
    for (;;) {
        if (KeyPressed()) {
            ReadKey();
            last = NowMs();
            continue;
        }
        const std::int64_t left = BurstGapMs - (NowMs() - last);
        if (left <= 0) return;
        WaitForKey(static_cast<int>(left));
        // A key that came only after the gap is typed anew.
        if (NowMs() - last >= BurstGapMs) return;
    }
}

}  // namespace quill
