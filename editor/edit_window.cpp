/*
 * Creates, opens and frees the edit window, and holds the colour and node texts shared across the
 * editor. A window is made, may be given a file name, and must go through OpenWindow before
 * Process accepts it. EditorStartup records the colour that DisposeEditWindow later returns to.
 */
#include "editor/edit_window.h"

#include "console/console.h"
#include "input/node_entry.h"
#include "screen/display.h"
#include "screen/text_helpers.h"

namespace quill {

Attr StartAttr = 0x07;
Text SentMarker;
Text NodeNumberText;

namespace {
constexpr int NodeNumberWidth = 3;
}  // namespace

// The corners 9, 3, 70, 19 give 15 rows and 59 columns, one column less than the frame encloses,
// so the cursor can stand just past a full line. The list is only pointed to and stays the
// caller's to free.
EditWindow* NewEditWindow(int left, int top, int right, int bottom, const Text& title, LineList& lines) {
    auto* window = new EditWindow;
    window->Title = title;
    window->Left = static_cast<std::uint8_t>(left);
    window->Top = static_cast<std::uint8_t>(top);
    window->Right = static_cast<std::uint8_t>(right);
    window->Bottom = static_cast<std::uint8_t>(bottom);
    window->Lines = &lines;
    window->Rows = static_cast<std::uint8_t>(bottom - top - 1);
    window->Cols = static_cast<std::uint8_t>(right - left - 2);
    TextAttr = WindowAttr;
    return window;
}

// The full-screen window and starting colour are set before the clear, which would otherwise cover
// only the inner area.
void DisposeEditWindow(EditWindow* window) {
    SetWindow(1, 1, ScreenCols, ScreenRows);
    TextAttr = StartAttr;
    ClearScreen();
    ReleaseScreen(window->WindowScreen);
    delete window;
}

// Nothing is read yet: Process loads the file when it next starts. An empty name cancels a pending
// load.
void SetFileName(EditWindow& window, const Text& name) {
    window.FileName = UpperCase(name);
    window.LoadPending = !window.FileName.empty();
}

void OpenWindow(EditWindow& window) {
    SaveScreen(window.WindowScreen);
    GotoXY(27, 16);
    ShowCursor();
    TextAttr = YellowOnBlue;
    WriteText(" Send To Node ");
    NodeNumberText = Text();
    NodeNumberText = ReadNodeNumber(NodeNumberText, NodeNumberWidth).Sub(0, NodeNumberWidth);
    TextAttr = WindowAttr;
    DrawFrame(window.Left, window.Top, window.Right, window.Bottom, WindowAttr);
    // Narrowed to the inside first, so the clear spares the frame.
    SetWindow(window.Left + 1, window.Top + 1, window.Right - 1, window.Bottom - 1);
    ClearScreen();
    window.Opened = true;
}

KeyCode LastKey(const EditWindow& window) { return window.LastKey; }

void EditorStartup() {
    SentMarker = Text();
    StartAttr = TextAttr;
}

}  // namespace quill
