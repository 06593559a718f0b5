// The main screen's push buttons: a pressed face shifts one column right
// and loses its shadow, a released one comes back with its shadow.
#pragma once

#include <optional>

namespace quill {

enum class Button { Next, Previous, SendMessage, Quit };

// Each takes 200 ms; keys typed meanwhile wait.
void PressButton(Button button);
void ReleaseButton(Button button);

// The button whose face or shadows stand at (column, row) of the screen,
// and the key it stands for ('N', 'P', 'S', 'Q').
std::optional<Button> ButtonAt(int column, int row);
char KeyOf(Button button);

}  // namespace quill
