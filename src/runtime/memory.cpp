#include "runtime/memory.h"

#include <limits>

namespace quill {

namespace {
// Global like the heap it models, which every layer takes from. Far more
// than an editor run can use (700 lines of 256 bytes and two screen
// copies), so only a test ever sees it run short.
std::int64_t free_bytes = 64LL * 1024 * 1024;
}  // namespace

std::int32_t LargestFreeBlock() {
    if (free_bytes <= 0) return 0;
    if (free_bytes > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(free_bytes);
}

bool TakeMemory(std::size_t bytes) {
    if (static_cast<std::int64_t>(bytes) > free_bytes) return false;
    free_bytes -= static_cast<std::int64_t>(bytes);
    return true;
}

void GiveMemory(std::size_t bytes) { free_bytes += static_cast<std::int64_t>(bytes); }

std::int64_t FreeMemory() { return free_bytes; }

FreeMemoryScope::FreeMemoryScope(std::int64_t bytes) : Saved(free_bytes) { free_bytes = bytes; }
FreeMemoryScope::~FreeMemoryScope() { free_bytes = Saved; }

}  // namespace quill
