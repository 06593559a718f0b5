// The small value types every subsystem may use.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace quill {

// Of two waits in milliseconds, -1 for no limit: the sooner.
constexpr int SoonerWait(int a, int b) { return a < 0 ? b : b < 0 ? a : (a < b ? a : b); }

// Bits 0-3 foreground, 4-6 background, 7 blink.
using Attr = std::uint8_t;

// Light grey on black: what a PC text screen starts in.
inline constexpr Attr NormalAttr = 0x07;

// Start and end scan line of the hardware cursor within a cell; a start line
// with bit 5 set hides the cursor.
struct CursorShape {
    std::uint8_t Start = 6;
    std::uint8_t End = 7;
    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// Turns the cursor invisible when set in the start line.
inline constexpr std::uint8_t CursorHiddenBit = 0x20;

// The PC's sixteen text colours.
enum PcColour : std::uint8_t {
    Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGray = 7,
    DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
    LightMagenta = 13, Yellow = 14, White = 15,
};

// Text modes as the console reports them in LastMode.
inline constexpr std::uint16_t ModeColour80 = 3;
inline constexpr std::uint16_t ModeMono = 7;

}  // namespace quill
