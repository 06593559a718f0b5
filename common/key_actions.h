// The one lookup of the tables that say what a key does: each table is a
// plain array of keys and actions, and finding a key's action is the same
// walk for all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/keys.h"

namespace quill {

// A key (a key code, or a scan code for a reader of the raw form) and what
// it does.
template <typename Action>
struct KeyAction {
    KeyCode Key;
    Action Act;
};

// The action of the first entry for key; none (a null action) for a key
// the table does not hold.
template <typename Action, std::size_t N>
constexpr Action ActionFor(const KeyAction<Action> (&table)[N], KeyCode key) {
    for (const KeyAction<Action>& entry : table)
        if (entry.Key == key) return entry.Act;
    return Action{};
}

}  // namespace quill
