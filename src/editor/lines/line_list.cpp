#include "editor/lines/line_list.h"

#include <cstring>

#include "runtime/memory.h"

namespace quill {

namespace {

using LineCopy = std::unique_ptr<std::uint8_t[]>;

bool InRange(const LineList& list, int slot) { return slot >= 1 && slot <= list.Capacity; }

LineCopy& SlotAt(const LineList& list, int slot) { return list.Slots[static_cast<std::size_t>(slot - 1)]; }

// The budget is asked before anything is taken, so the allocation itself
// never fails; a refusal leaves no copy.
LineCopy MakeCopy(const Text& text) {
    const std::size_t bytes = text.size() + 1;
    if (LargestFreeBlock() < static_cast<std::int32_t>(bytes) || !TakeMemory(bytes)) return nullptr;
    LineCopy copy(new std::uint8_t[bytes]);
    copy[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(copy.get() + 1, text.view().data(), text.size());
    return copy;
}

void Release(LineCopy& copy) {
    if (!copy) return;
    GiveMemory(std::size_t{copy[0]} + 1);
    copy.reset();
}

// The highest slot that moves can reach: one past Count, inside the array.
int LastMovable(const LineList& list) { return list.Count < list.Capacity ? list.Count + 1 : list.Capacity; }

}  // namespace

LineList* NewLineList(std::int16_t capacity) {
    auto* list = new LineList;
    list->Capacity = capacity < 1 ? std::int16_t{1} : capacity;
    // The slot array is not taken from the budget: it is small, taken once,
    // and an editor without one could not run at all.
    list->Slots = std::make_unique<LineCopy[]>(static_cast<std::size_t>(list->Capacity));
    list->Count = 0;
    return list;
}

void DisposeLineList(LineList* list) {
    if (!list) return;
    ClearLines(*list);
    delete list;
}

Text GetLine(const LineList& list, int slot) {
    if (!InRange(list, slot)) return Text();
    const LineCopy& copy = SlotAt(list, slot);
    if (!copy) return Text();
    return Text(std::string_view(reinterpret_cast<const char*>(copy.get() + 1), copy[0]));
}

bool HasLine(const LineList& list, int slot) { return InRange(list, slot) && SlotAt(list, slot) != nullptr; }

bool SetLine(LineList& list, int slot, const Text& text) {
    if (!InRange(list, slot)) return false;
    LineCopy& target = SlotAt(list, slot);
    if (target)
        Release(target);
    else
        ++list.Count;
    target = MakeCopy(text);
    return target != nullptr;
}

bool InsertLine(LineList& list, int slot, const Text& text) {
    if (!InRange(list, slot) || list.Count >= list.Capacity) return false;
    if (slot <= list.Count) {
        // Slot Count + 1 is overwritten by the move; a line lying there
        // would otherwise be lost without its memory coming back.
        Release(SlotAt(list, list.Count + 1));
        for (int j = list.Count + 1; j > slot; --j) SlotAt(list, j) = std::move(SlotAt(list, j - 1));
    } else {
        Release(SlotAt(list, slot));
    }
    SlotAt(list, slot) = MakeCopy(text);
    if (!SlotAt(list, slot)) return false;
    ++list.Count;
    return true;
}

void DeleteLine(LineList& list, int slot) {
    if (list.Count == 0 || !InRange(list, slot)) return;
    Release(SlotAt(list, slot));
    if (slot <= list.Count) {
        const int last = LastMovable(list);
        // Moving leaves the highest slot empty, so no line sits in two slots.
        for (int j = slot; j < last; ++j) SlotAt(list, j) = std::move(SlotAt(list, j + 1));
    }
    --list.Count;
}

void ClearLines(LineList& list) {
    for (int slot = 1; slot <= list.Capacity; ++slot) Release(SlotAt(list, slot));
    list.Count = 0;
}

}  // namespace quill
