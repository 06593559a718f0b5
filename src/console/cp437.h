// Code page 437 on the screen: the glyph of every byte and the byte of a
// typed character (Cp437Glyph, Cp437FromUnicode) come from the code page
// conversions; here is the plain-ASCII form for terminals without Unicode.
#pragma once

#include <cstdint>

#include "runtime/code_page.h"

namespace quill {

// A plain-ASCII stand-in for a byte's glyph, for terminals without Unicode.
char Cp437Ascii(std::uint8_t byte);

}  // namespace quill
