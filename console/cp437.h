// Code page 437: the glyph of every byte, and the byte of a typed
// character. The control range 01h-1Fh and 7Fh show their PC glyphs, which
// iconv's CP437 does not map.
#pragma once

#include <cstdint>
#include <optional>

namespace quill {

// The Unicode code point of the glyph of a CP437 byte; 00h shows as a blank.
char32_t Cp437Glyph(std::uint8_t byte);

// The CP437 byte whose glyph is this code point; none for characters the
// code page lacks. Printable ASCII maps to itself.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point);

// A plain-ASCII stand-in for a byte's glyph, for terminals without Unicode.
char Cp437Ascii(std::uint8_t byte);

}  // namespace quill
