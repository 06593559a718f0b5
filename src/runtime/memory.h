// The heap as the editor sees it: a budget of bytes that line copies and
// screen copies are taken from. The real heap never runs short in practice,
// so the budget is what makes the out-of-memory paths reachable, and tests
// shrink it to walk them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill {

// Bytes that one request may still take, as a 32-bit signed count.
std::int32_t LargestFreeBlock();

// Take or give back bytes of the budget. TakeMemory refuses (false) when the
// budget cannot supply them and then takes nothing.
bool TakeMemory(std::size_t bytes);
void GiveMemory(std::size_t bytes);

std::int64_t FreeMemory();

// Sets how many bytes are free while it lives and restores the count on
// leaving its scope; for tests.
struct FreeMemoryScope {
    explicit FreeMemoryScope(std::int64_t bytes);
    ~FreeMemoryScope();
    FreeMemoryScope(const FreeMemoryScope&) = delete;
    FreeMemoryScope& operator=(const FreeMemoryScope&) = delete;
    std::int64_t Saved;
};

}  // namespace quill
