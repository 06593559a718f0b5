#include "editor/editor_run.h"

#include <string>

#include "common/keys.h"
#include "editor/command_loop.h"
#include "editor/edit_window.h"
#include "editor/window_view.h"
#include "runtime/environment.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

// The key help stands right under the frame, as wide as it, its text from
// the second column; F10's words say to how many nodes it writes.
Text KeyHelp(const EditorState& editor) {
    const Text send = editor.SendTo.size() > 1
                          ? Text("Send to ") + Text(std::to_string(editor.SendTo.size())) + " nodes "
                          : Text("Send Message ");
    return Text("  Esc: Quit         F9: Import file      F10: ") + send;
}
constexpr int KeyHelpRow = EditorFrameBottom + 1;
constexpr int KeyHelpWidth = EditorFrameRight - EditorFrameLeft + 1;
constexpr int KeyHelpTextAt = 2;

// A halt inside the editor (a missing CONFIG.RA, Ctrl-Break) unwinds past
// the normal end of the run; the list, the window and the saved screen are
// let go then without touching the screen, which the exit routines own.
struct RunParts {
    SavedScreen MonitorScreen;  // the node monitor's screen while the editor runs
    LineList* List = nullptr;
    EditWindow* Window = nullptr;
    ~RunParts() {
        if (Window != nullptr) {
            Window->Editor->Open = nullptr;
            delete Window;
        }
        if (List != nullptr) DisposeLineList(List);
    }
};

}  // namespace

void RunEditor(EditorState& editor, const std::vector<int>& nodes) {
    RunParts parts;
    // Without a copy of the monitor's screen there would be nothing to come
    // back to, so the editor does not start.
    if (!SaveScreen(parts.MonitorScreen)) {
        Bell();
        return;
    }
    editor.SentMarker = Text();
    editor.Replaced = Text();
    editor.UnderPromptNotices = {};
    editor.SendTo.clear();
    for (int node : nodes) editor.SendTo.push_back(Text(std::to_string(node)));
    parts.List = NewLineList(EditorListCapacity);
    parts.Window = NewEditWindow(EditorFrameLeft, EditorFrameTop, EditorFrameRight, EditorFrameBottom, EditorTitle,
                                 *parts.List, editor);
    EditWindow& window = *parts.Window;
    // A text handed to the run stands in for the file of the command line.
    std::vector<Text> preload;
    preload.swap(editor.Preload);
    if (preload.empty() && ParamCount() >= 1) SetFileName(window, ParamStr(1));
    for (std::size_t i = 0; i < preload.size() && static_cast<int>(i) < parts.List->Capacity; ++i)
        SetLine(*parts.List, static_cast<int>(i + 1), preload[i]);
    OpenWindow(window);
    if (!preload.empty()) RedrawText(window);
    PutText(Overlay(KeyHelp(editor), FillText(KeyHelpWidth, ' '), KeyHelpTextAt), KeyHelpRow, EditorFrameLeft, StatusAttr);
    do Process(window);
    while (LastKey(window) != Keys::Esc);
    DisposeLineList(parts.List);
    parts.List = nullptr;
    DisposeEditWindow(parts.Window);
    parts.Window = nullptr;
    RestoreScreen(parts.MonitorScreen);
}

}  // namespace quill
