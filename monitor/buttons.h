// The main screen's push buttons: a pressed face shifts one column right
// and loses its shadow, a released one comes back with its shadow.
#pragma once

namespace quill {

enum class Button { Next, Previous, SendMessage, Quit };

// Each takes 200 ms; keys typed meanwhile wait.
void PressButton(Button button);
void ReleaseButton(Button button);

}  // namespace quill
