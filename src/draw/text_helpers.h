// The small helpers the editor and the field editors build texts with.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace quill {

Text PadRight(const Text& text, int width);
Text UpperCase(const Text& text);
Text FillText(int count, std::uint8_t ch);
// base with source laid over it from position (1-based); never longer than base.
Text Overlay(const Text& source, const Text& base, int position);

}  // namespace quill
