/*
 * Keeps the colours and cursor shapes that suit the display, and puts the terminal's own state
 * back at the end of the run. InitScreenServices must come first: it records the starting state,
 * registers RestoreDisplay on the exit chain and picks the attributes by the last text mode.
 */
#include "screen/display.h"

#include "console/console.h"
#include "runtime/halt.h"

namespace quill {

Attr WindowAttr = 0x78;
Attr FieldAttr = 0x70;
Attr StatusAttr = 0x30;
bool IsMonochrome = false;
CursorShape SavedCursorShape;

namespace {

struct StartState {
    std::uint16_t Mode = ModeColour80;
    Attr TextAttr = 0x07;
    CursorShape Shape;
};
StartState start;

struct DisplayKind {
    Attr Window, Field, Status;
    CursorShape Line, Block;
};
// Colour display, then monochrome.
constexpr DisplayKind Colour{MakeAttr(DarkGray, LightGray), MakeAttr(Black, LightGray), MakeAttr(Black, Cyan), {6, 7}, {2, 8}};
constexpr DisplayKind Mono{MakeAttr(LightGray, Black), MakeAttr(White, Black), MakeAttr(Black, LightGray), {10, 11}, {2, 11}};

const DisplayKind& Kind() { return IsMonochrome ? Mono : Colour; }

}  // namespace

void InitScreenServices() {
    // Recorded before the restoring routine is registered, so that no exit can restore the
    // defaults in place of the real state.
    start = StartState{LastMode, TextAttr, GetCursorShape()};
    AddExitRoutine(RestoreDisplay);
    IsMonochrome = LastMode == ModeMono;
    WindowAttr = Kind().Window;
    FieldAttr = Kind().Field;
    StatusAttr = Kind().Status;
}

void RestoreDisplay() {
    // The mode goes first, so that the attribute and shape set after it are the ones left
    // standing.
    if (LastMode != start.Mode) SetTextMode(start.Mode);
    TextAttr = start.TextAttr;
    SetCursorShape(start.Shape);
    FlushConsole();
}

CursorShape GetCursorShape() { return GetConsoleCursorShape(); }
void SetCursorShape(CursorShape shape) { SetConsoleCursorShape(shape); }
void SetHiddenCursor() { SetCursorShape({CursorHiddenBit, 0}); }
void SetLineCursor() { SetCursorShape(Kind().Line); }
void SetBlockCursor() { SetCursorShape(Kind().Block); }

void HideCursor() {
    // There is one slot for the shape, so each HideCursor needs its ShowCursor before the next: a
    // second one would save the hidden shape.
    SavedCursorShape = GetCursorShape();
    SetCursorShape({0xFF, 0xFF});
}

void ShowCursor() { SetCursorShape(SavedCursorShape); }

}  // namespace quill
