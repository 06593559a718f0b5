#include "editor/editor_run.h"

#include "console/console.h"
#include "editor/command_loop.h"
#include "editor/edit_window.h"
#include "monitor/buttons.h"
#include "runtime/environment.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/keys.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

constexpr int ListCapacity = 700;
const char* const KeyHelp = "  Esc: Quit         F9: Import file      F10: Send Message ";

// The node monitor's screen while the editor runs.
SavedScreen MonitorScreen;

// A halt inside the editor (a missing CONFIG.RA, Ctrl-Break) unwinds past
// the normal end of the run; the list, the window and the saved screen are
// let go then without touching the screen, which the exit routines own.
struct RunParts {
    LineList* List = nullptr;
    EditWindow* Window = nullptr;
    ~RunParts() {
        if (Window != nullptr) {
            ReleaseScreen(Window->WindowScreen);
            delete Window;
        }
        if (List != nullptr) DisposeLineList(List);
        ReleaseScreen(MonitorScreen);
    }
};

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
    RunParts parts;
    parts.List = NewLineList(ListCapacity);
    parts.Window = NewEditWindow(9, 3, 70, 19, " Quillomat Editor ", *parts.List);
    EditWindow& window = *parts.Window;
    if (ParamCount() >= 1) SetFileName(window, ParamStr(1));
    OpenWindow(window);
    PutText(Overlay(KeyHelp, FillText(62, ' '), 2), 20, 9, StatusAttr);
    do Process(window);
    while (LastKey(window) != Keys::Esc);
    DisposeLineList(parts.List);
    parts.List = nullptr;
    DisposeEditWindow(parts.Window);
    parts.Window = nullptr;
    RestoreScreen(MonitorScreen);
}

}  // namespace quill
