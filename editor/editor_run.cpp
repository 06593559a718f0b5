#include "editor/editor_run.h"

#include "console/console.h"
#include "editor/command_loop.h"
#include "editor/edit_window.h"
#include "monitor/buttons.h"
#include "runtime/environment.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/keys.h"

namespace {

constexpr int ListCapacity = 700;
const char* const KeyHelp = "  Esc: Quit         F9: Import file      F10: Send Message ";

// The node monitor's screen while the editor runs.
SavedScreen MonitorScreen;

}  // namespace

void RunEditor() {
    PressButton(Button::SendMessage);
    ReleaseButton(Button::SendMessage);
    // Without a copy of the monitor's screen there would be nothing to come
    // back to, so the editor does not start.
    if (!SaveScreen(MonitorScreen)) {
        WriteChar(7);
        return;
    }
    SentMarker = Text();
    LineList* list = NewLineList(ListCapacity);
    EditWindow* window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *list);
    if (ParamCount() >= 1) SetFileName(*window, ParamStr(1));
    OpenWindow(*window);
    PutText(Overlay(KeyHelp, FillText(62, ' '), 2), 20, 9, StatusAttr);
    do Process(*window);
    while (LastKey(*window) != Keys::Esc);
    DisposeLineList(list);
    DisposeEditWindow(window);
    RestoreScreen(MonitorScreen);
}
