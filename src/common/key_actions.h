// The one lookup of the tables that say what a key does: each table is a
// plain array of keys and actions, and finding a key's action is the same
// walk for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/keys.h"

namespace quill {

// A key (a key code, or a scan code for a reader of the raw form) and what
// it does. A screen's table also names its keys for its help and its
// manual page: an entry with names begins a line of help, and the entries
// after it without names are keys of the same line (Up and Down, say).
template <typename Action>
struct KeyAction {
    KeyCode Key;
    Action Act;
    const char* Names = nullptr;  // "N, Space"
    const char* Does = nullptr;   // "next node"
};

// One line of a screen's help: its keys' names and what they do.
struct KeyHelpLine {
    const char* Names;
    const char* Does;
};

// The help lines of a table, in its order.
template <typename Action, std::size_t N>
std::vector<KeyHelpLine> KeyHelpOf(const KeyAction<Action> (&table)[N]) {
    std::vector<KeyHelpLine> lines;
    for (const KeyAction<Action>& entry : table)
        if (entry.Names != nullptr) lines.push_back({entry.Names, entry.Does});
    return lines;
}

// The action of the first entry for key; none (a null action) for a key
// the table does not hold.
template <typename Action, std::size_t N>
constexpr Action ActionFor(const KeyAction<Action> (&table)[N], KeyCode key) {
    for (const KeyAction<Action>& entry : table)
        if (entry.Key == key) return entry.Act;
    return Action{};
}

}  // namespace quill
