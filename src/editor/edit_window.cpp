/*
 * Creates, opens and disposes of an edit window, keeping its geometry, its link to the shared
 * editor state and the global text colour in step. EditorStartup records the colour in force,
 * NewEditWindow replaces it, and DisposeEditWindow puts it back, so startup has to come first.
 * OpenWindow draws the frame and registers the window as the open one.
 */
#include "editor/edit_window.h"

#include "console/console.h"
#include "editor/field/node_entry.h"
#include "draw/display.h"
#include "draw/text_helpers.h"

namespace quill {

EditWindow* NewEditWindow(int left, int top, int right, int bottom, const Text& title, LineList& lines,
                          EditorState& editor) {
    auto* window = new EditWindow;
    window->Title = title;
    window->Left = static_cast<std::uint8_t>(left);
    window->Top = static_cast<std::uint8_t>(top);
    window->Right = static_cast<std::uint8_t>(right);
    window->Bottom = static_cast<std::uint8_t>(bottom);
    // Lines and editor are only pointed to, so both must outlive the window.
    window->Lines = &lines;
    window->Editor = &editor;
    // The frame takes one row at each end: top 1 and bottom 25 leave 23 rows.
    window->Rows = static_cast<std::uint8_t>(bottom - top - 1);
    window->Cols = static_cast<std::uint8_t>(LineWidthOf(left, right));
    TextAttr = WindowAttr;
    return window;
}

void DisposeEditWindow(EditWindow* window) {
    window->Editor->Open = nullptr;
    // The full screen and the starting colour are set before the clearing, which would otherwise
    // cover only the inside, in the window's colour.
    SetWindow(1, 1, ScreenCols, ScreenRows);
    TextAttr = window->Editor->StartAttr;
    ClearScreen();
    delete window;
}

void SetFileName(EditWindow& window, const Text& name) {
    window.FileName = UpperCase(name);
    // An empty name also cancels a load still pending.
    window.LoadPending = !window.FileName.empty();
}

namespace {

Text AskNodeNumber(EditorState& editor) {
    GotoXY(NodePromptColumn, NodePromptRow);
    TextAttr = YellowOnBlue;
    WriteText(" Send To Node ");
    return ReadNodeNumber(Text(), NodeNumberWidth, editor.NodeEntryInsertMode);
}

}  // namespace

void OpenWindow(EditWindow& window) {
    SaveScreen(window.WindowScreen);
    ShowCursor();
    EditorState& editor = *window.Editor;
    // The node is asked for only when SendTo is empty; either way the text is cut to
    // NodeNumberWidth.
    editor.NodeNumberText =
        (editor.SendTo.empty() ? AskNodeNumber(editor) : editor.SendTo.front()).Sub(0, NodeNumberWidth);
    TextAttr = WindowAttr;
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, WindowAttr);
    // Narrowing to the inside first keeps ClearScreen from wiping the frame just drawn.
    SetInsideWindow(window);
    ClearScreen();
    window.Opened = true;
    // The notices under the prompt went with the inside's clearing; from
    // now on they stand on the frame.
    editor.UnderPromptNotices = {};
    editor.Open = &window;
}

KeyCode LastKey(const EditWindow& window) { return window.LastKey; }

void SetInsideWindow(const EditWindow& window) {
    SetWindow(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom - 1);
}

EditorState EditorStartup() {
    EditorState editor;
    editor.StartAttr = TextAttr;
    return editor;
}

}  // namespace quill
