// Key reading with an idle routine.
#pragma once

#include <cstdint>
#include <functional>

#include "common/keys.h"
#include "common/types.h"

namespace quill {

// What an idle routine wants after a call: nothing until a key comes (what
// it shows changes only with what the keys do), another call soon (what it
// shows changes with time), or another call once the keys pause unless a
// key comes first (what it shows waits for the end of a stream of keys, as
// it costs bytes each time).
enum class IdleAfter { NextKey, CallAgainSoon, CallOncePaused };

// Keys closer together than this stream in: a paste sent as keys. A
// typist's keys, and a key held down, come further apart. Half a frame, so
// that what waits for the pause shows within a frame of the last key.
inline constexpr int KeysPauseMs = 16;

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
