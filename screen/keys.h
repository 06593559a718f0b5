// Key reading with an idle routine.
#pragma once

#include <cstdint>
#include <functional>

#include "common/keys.h"
#include "common/types.h"

namespace quill {

// Called while no key is waiting; it carries what it draws from.
using IdleRoutine = std::function<void()>;

// Calls idle while no key waits, sleeping briefly (at most 50 ms) between
// calls instead of spinning; a key already waiting means idle is not called.
KeyCode ReadKeyIdle(const IdleRoutine& idle);
void NoIdle();
void WaitAnyKey();

}  // namespace quill
