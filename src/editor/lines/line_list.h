// The editor's text: a fixed number of 1-based slots, each empty or holding
// one line as its own heap copy sized to the line. Every copy is taken from
// the memory budget only after asking it, so a shortage leaves a slot empty
// instead of ending the run.
#pragma once

#include <cstdint>
#include <memory>

#include "common/text.h"

namespace quill {

struct LineList {
    // Slots[0] is slot 1. A line copy is its length byte and its characters.
    std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> Slots;
    std::int16_t Capacity = 0;
    std::int16_t Count = 0;
};

// capacity at least 1; every slot empty, Count 0.
LineList* NewLineList(std::int16_t capacity);
void DisposeLineList(LineList* list);

// Slot numbers outside 1 to Capacity are refused: false, the empty text, or
// nothing done, and the list is not touched.
Text GetLine(const LineList& list, int slot);
bool HasLine(const LineList& list, int slot);
bool SetLine(LineList& list, int slot, const Text& text);
bool InsertLine(LineList& list, int slot, const Text& text);  // false on a full list, nothing changed
void DeleteLine(LineList& list, int slot);
void ClearLines(LineList& list);

}  // namespace quill
