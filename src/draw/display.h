// Display setup: monochrome or colour, the colour scheme, the cursor shapes
// and the restore of the display state at the end of the run.
#pragma once

#include "common/types.h"

namespace quill {

// The few texts drawn alike on colour and monochrome displays.
inline constexpr Attr YellowOnBlue = 0x1E;

// The colour scheme, fixed at start-up and read-only afterwards.
extern Attr WindowAttr;  // the edit window's text, and its idle frame
extern Attr FieldAttr;   // the field being edited, the active frame and title
extern Attr StatusAttr;  // the key-help line and the file-name prompt
extern bool IsMonochrome;

// Records the display state, registers the display's restore as exit
// routine (text mode if it changed, TextAttr and cursor shape of the start)
// and fixes the colour scheme. Runs once, after the console has started.
void InitScreenServices();

// foreground + 16 x background, modulo 256.
constexpr Attr MakeAttr(int foreground, int background) {
    return static_cast<Attr>((foreground + 16 * background) & 0xFF);
}

CursorShape GetCursorShape();
void SetCursorShape(CursorShape shape);
void SetHiddenCursor();  // start line 20h, end line 0
void SetLineCursor();    // the overwrite-mode cursor
void SetBlockCursor();   // the insert-mode cursor
void HideCursor();       // remembers the shape, then hides it
void ShowCursor();       // puts the remembered shape back

}  // namespace quill
