#include "draw/display.h"

#include "console/console.h"
#include "runtime/halt.h"

namespace quill {

namespace {
struct DisplayKind {
    Attr Window, Field, Status;
    CursorShape Line, Block;
};
// Colour display, then monochrome.
constexpr DisplayKind Colour{MakeAttr(DarkGray, LightGray), MakeAttr(Black, LightGray), MakeAttr(Black, Cyan), {6, 7}, {2, 8}};
constexpr DisplayKind Mono{MakeAttr(LightGray, Black), MakeAttr(White, Black), MakeAttr(Black, LightGray), {10, 11}, {2, 11}};
}  // namespace

// Global: a model of the display the run found, set once and read by every
// layer that draws.
Attr WindowAttr = Colour.Window;
Attr FieldAttr = Colour.Field;
Attr StatusAttr = Colour.Status;
bool IsMonochrome = false;

namespace {

// The shape HideCursor last found, which ShowCursor puts back. Global like
// the cursor it belongs to: the browser hides it, the editor shows it.
CursorShape saved_cursor_shape;

// Both scan lines past the cell; the start line's hidden bit is set.
constexpr CursorShape HiddenShape{0xFF, 0xFF};

// What the exit routine puts back.
struct StartState {
    std::uint16_t Mode = ModeColour80;
    Attr TextAttr = NormalAttr;
    CursorShape Shape;
};

void RestoreDisplay(const StartState& start) {
    if (LastMode != start.Mode) SetTextMode(start.Mode);
    TextAttr = start.TextAttr;
    SetCursorShape(start.Shape);
    FlushConsole();
}

const DisplayKind& Kind() { return IsMonochrome ? Mono : Colour; }

}  // namespace

void InitScreenServices() {
    AddExitRoutine([start = StartState{LastMode, TextAttr, GetCursorShape()}] { RestoreDisplay(start); });
    IsMonochrome = LastMode == ModeMono;
    WindowAttr = Kind().Window;
    FieldAttr = Kind().Field;
    StatusAttr = Kind().Status;
}

CursorShape GetCursorShape() { return GetConsoleCursorShape(); }
void SetCursorShape(CursorShape shape) { SetConsoleCursorShape(shape); }
void SetHiddenCursor() { SetCursorShape({CursorHiddenBit, 0}); }
void SetLineCursor() { SetCursorShape(Kind().Line); }
void SetBlockCursor() { SetCursorShape(Kind().Block); }

void HideCursor() {
    saved_cursor_shape = GetCursorShape();
    SetCursorShape(HiddenShape);
}

void ShowCursor() { SetCursorShape(saved_cursor_shape); }

}  // namespace quill
