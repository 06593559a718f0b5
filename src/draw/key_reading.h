// Key reading with an idle routine.
#pragma once

#include <cstdint>
#include <functional>

#include "common/keys.h"
#include "common/types.h"

namespace quill {

// What an idle routine wants after a call: nothing until a key comes (what
// it shows changes only with what the keys do), another call soon (what it
// shows changes with time), or another call once the keys pause (what it
// shows need not follow every key of a typist, and costs bytes each time).
enum class IdleAfter { NextKey, CallAgainSoon, CallOncePaused };

// The pause in typing after which an idle routine that asked for it is
// called again.
inline constexpr int TypingPauseMs = 300;

// Called while no key is waiting; it carries what it draws from.
using IdleRoutine = std::function<IdleAfter()>;

// Calls idle while no key waits: once, then sleeps until a key (or a
// signal) comes, or again every 50 ms at most while it asks for that. A key
// already waiting means idle is not called.
KeyCode ReadKeyIdle(const IdleRoutine& idle);
// How many keys ReadKeyIdle has given back in the run: a notice that stays
// until the next key compares it with the count when it went up.
std::uint64_t KeysRead();
IdleAfter NoIdle();
void WaitAnyKey();

// Keys that come closer together than this are one burst: a paste, or a
// key held down. A typist's keys come further apart.
inline constexpr int BurstGapMs = 50;
// Reads and drops the keys of the burst under way: each that comes within
// BurstGapMs of the one before. A key refused at the end of the text takes
// the rest of its paste with it, so that no later line is glued on. The
// dropped keys do not count in KeysRead.
void DropRestOfBurst();

}  // namespace quill
