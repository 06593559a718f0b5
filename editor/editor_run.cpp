// Stand-ins until the message editor lands: the editor run only plays the
// Send Message button, and the start-up step has nothing to prepare.
#include "editor/editor_run.h"

#include "editor/edit_window.h"
#include "monitor/buttons.h"

void RunEditor() {
    PressButton(Button::SendMessage);
    ReleaseButton(Button::SendMessage);
}

void EditorStartup() {}
