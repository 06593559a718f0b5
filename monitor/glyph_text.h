// Writing texts that come from the BBS's files.
#pragma once

#include "common/text.h"

// Like WriteText, at the cursor in TextAttr with the same wrap and scroll,
// but every byte is drawn as its glyph: the bytes that WriteText takes as
// controls (7, 8, 10, 13) show as the characters they are in code page 437.
void WriteGlyphs(const Text& text);
