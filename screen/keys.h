// Key reading with an idle routine, and the small text helpers.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace quill {

// Called while no key is waiting.
using IdleRoutine = void (*)();

// Key codes: a plain key is its character, an extended key 128 + scan code.
namespace Keys {
inline constexpr KeyCode CtrlE = 5;
inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Tab = 9;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode CtrlT = 20;
inline constexpr KeyCode CtrlU = 21;
inline constexpr KeyCode CtrlW = 23;
inline constexpr KeyCode CtrlY = 25;
inline constexpr KeyCode Esc = 27;
inline constexpr KeyCode CtrlBackspace = 127;
inline constexpr KeyCode AltR = 147;
inline constexpr KeyCode AltG = 162;
inline constexpr KeyCode AltJ = 164;
inline constexpr KeyCode AltC = 174;
inline constexpr KeyCode AltB = 176;
inline constexpr KeyCode F9 = 195;
inline constexpr KeyCode F10 = 196;
inline constexpr KeyCode Home = 199;
inline constexpr KeyCode Up = 200;
inline constexpr KeyCode PgUp = 201;
inline constexpr KeyCode Left = 203;
inline constexpr KeyCode Right = 205;
inline constexpr KeyCode End = 207;
inline constexpr KeyCode Down = 208;
inline constexpr KeyCode PgDn = 209;
inline constexpr KeyCode Ins = 210;
inline constexpr KeyCode Del = 211;
inline constexpr KeyCode CtrlLeft = 243;
inline constexpr KeyCode CtrlRight = 244;
inline constexpr KeyCode CtrlHome = 247;
}  // namespace Keys

// Calls idle while no key waits, sleeping briefly (at most 50 ms) between
// calls instead of spinning; a key already waiting means idle is not called.
KeyCode ReadKeyIdle(IdleRoutine idle);
void NoIdle();
void WaitAnyKey();

Text PadRight(const Text& text, int width);
Text TrimRight(const Text& text);
Text UpperCase(const Text& text);
Text RightPart(const Text& text, int count);
Text FillText(int count, std::uint8_t ch);
// base with source laid over it from position (1-based); never longer than base.
Text Overlay(const Text& source, const Text& base, int position);

}  // namespace quill
