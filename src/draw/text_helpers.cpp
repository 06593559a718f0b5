/*
 * Builds new texts by padding, upper-casing, filling and overlaying, leaving the arguments
 * unchanged.
 */
#include "draw/text_helpers.h"

namespace quill {

namespace {
constexpr std::uint8_t Blank = ' ';
}  // namespace

Text PadRight(const Text& text, int width) {
    Text padded = text;
    // A text already as wide as width, or wider, comes back whole; nothing is cut here.
    if (width > static_cast<int>(padded.size())) padded.Resize(static_cast<std::size_t>(width), Blank);
    return padded;
}

Text UpperCase(const Text& text) {
    Text upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i)
        upper.Set(i, static_cast<std::uint8_t>(AsciiUpper(static_cast<char>(upper[i]))));
    return upper;
}

Text FillText(int count, std::uint8_t ch) { return count <= 0 ? Text() : Text(static_cast<std::size_t>(count), ch); }

Text Overlay(const Text& source, const Text& base, int position) {
    Text result = base;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Signed, so a position below 1 clips the source's start: at position -1 its first two
        // characters are skipped.
        const long at = position - 1 + static_cast<long>(i);
        if (at < 0) continue;
        if (at >= static_cast<long>(result.size())) break;
        result.Set(static_cast<std::size_t>(at), source[i]);
    }
    return result;
}

}  // namespace quill
