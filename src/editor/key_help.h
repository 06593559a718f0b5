// The editor's keys as the sysop is told them: F1's window shows this
// table, and the tests hold the manual page and the README to it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/keys.h"
#include "editor/edit_window.h"

namespace quill {

struct EditorKey {
    // One key, or two that do the same each way ({"Up", "Down"}); the
    // second name empty and its code 0 for one.
    std::string_view Names[2];
    KeyCode Codes[2];
    std::string_view Does;  // as the help window says it
};

// In the order of the help window: its left column, then its right one.
std::span<const EditorKey> EditorKeys();

// "Ctrl-Left, Ctrl-Right": as the manual page and the README name them.
std::string KeyNames(const EditorKey& key);
// "Ctrl-Left/Right": as the help window's narrow columns name them.
std::string ShortKeyNames(const EditorKey& key);

// F1: the table in a window over the middle of the screen until a key,
// which only closes it; the screen under it comes back as it was. Without
// the memory for a copy of the screen it rings the bell instead.
void ShowKeyHelp(EditWindow& window);

// Where that window stands, its frame included, absolute.
struct KeyHelpArea {
    int Left, Top, Right, Bottom;
};
KeyHelpArea KeyHelpWindowArea();

}  // namespace quill
