// The PC keyboard's codes, stated once: the scan codes of the keys the
// program knows by name, and the key codes derived from them. A key reader
// that wants the raw two-byte form (0, then a scan code) uses Scan;
// everything that reads one code a key uses Keys.
#pragma once

#include <array>
#include <cstdint>

#include "common/types.h"

namespace quill {

// One code per key: a typed character is its code page 437 byte (00h-FFh),
// an extended key (0 then a scan code from the keyboard) is 256 plus its
// scan code. The PC's one-byte code put extended keys at 128 plus the scan
// code, where they could not be told from the bytes 80h-FFh (Alt-J was ñ);
// above 255 every byte can be typed.
using KeyCode = std::uint16_t;

inline constexpr KeyCode ExtendedBase = 0x100;

constexpr KeyCode ExtendedCode(std::uint8_t scan) { return static_cast<KeyCode>(ExtendedBase + scan); }

// The scan code of each typing key; Alt with the key reports it.
struct TypingKeyScan {
    char Key;
    std::uint8_t Scan;
};
inline constexpr std::array<TypingKeyScan, 51> TypingKeyScans = {{
    {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16}, {'i', 0x17},
    {'o', 0x18}, {'p', 0x19}, {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21}, {'g', 0x22}, {'h', 0x23},
    {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30},
    {'n', 0x31}, {'m', 0x32}, {'1', 0x78}, {'2', 0x79}, {'3', 0x7A}, {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D},
    {'7', 0x7E}, {'8', 0x7F}, {'9', 0x80}, {'0', 0x81}, {'-', 0x82}, {'=', 0x83}, {'[', 0x1A}, {']', 0x1B},
    {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
    {'\x7F', 0x0E}, {'\b', 0x0E}, {'\r', 0x1C}, {'\t', 0xA5},
}};

// The scan code Alt with this typing key gives; 0 for a key without one.
constexpr std::uint8_t AltScanOf(char key) {
    for (const TypingKeyScan& entry : TypingKeyScans)
        if (entry.Key == key) return entry.Scan;
    return 0;
}

// The scan codes of function key n (1-12), plain and with a modifier.
constexpr std::uint8_t FunctionScan(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x3A + n : 0x7A + n); }
constexpr std::uint8_t ShiftFunctionScan(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x53 + n : 0x7C + n); }
constexpr std::uint8_t CtrlFunctionScan(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x5D + n : 0x7E + n); }
constexpr std::uint8_t AltFunctionScan(int n) { return static_cast<std::uint8_t>(n <= 10 ? 0x67 + n : 0x80 + n); }

namespace Scan {
inline constexpr std::uint8_t CtrlTwo = 0x03, ShiftTab = 0x0F;
inline constexpr std::uint8_t F1 = FunctionScan(1), F9 = FunctionScan(9), F10 = FunctionScan(10),
                              F11 = FunctionScan(11), F12 = FunctionScan(12);
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                              Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
inline constexpr std::uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76,
                              CtrlHome = 0x77, CtrlPgUp = 0x84, CtrlUp = 0x8D, CtrlDown = 0x91, CtrlIns = 0x92,
                              CtrlDel = 0x93;
inline constexpr std::uint8_t AltHome = 0x97, AltUp = 0x98, AltPgUp = 0x99, AltLeft = 0x9B, AltRight = 0x9D,
                              AltEnd = 0x9F, AltDown = 0xA0, AltPgDn = 0xA1, AltIns = 0xA2, AltDel = 0xA3;
inline constexpr std::uint8_t AltB = AltScanOf('b'), AltC = AltScanOf('c'), AltG = AltScanOf('g'),
                              AltJ = AltScanOf('j'), AltR = AltScanOf('r');
// Not keys of the keyboard: a paste and a mouse event travel the key queue
// in their order among the keys as these codes, their data beside them
// (console.h: TakenPaste, TakenMouse). No keyboard gives a scan code there.
inline constexpr std::uint8_t Paste = 0xF0, Mouse = 0xF1;
}  // namespace Scan

// Key codes: a plain key is its character, an extended key 256 + its scan
// code.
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
// As the PC reports Ctrl-Backspace: DEL, a character key.
inline constexpr KeyCode CtrlBackspace = 0x7F;
inline constexpr KeyCode AltR = ExtendedCode(Scan::AltR);
inline constexpr KeyCode AltG = ExtendedCode(Scan::AltG);
inline constexpr KeyCode AltJ = ExtendedCode(Scan::AltJ);
inline constexpr KeyCode AltC = ExtendedCode(Scan::AltC);
inline constexpr KeyCode AltB = ExtendedCode(Scan::AltB);
inline constexpr KeyCode F1 = ExtendedCode(Scan::F1);
inline constexpr KeyCode F9 = ExtendedCode(Scan::F9);
inline constexpr KeyCode F10 = ExtendedCode(Scan::F10);
inline constexpr KeyCode Home = ExtendedCode(Scan::Home);
inline constexpr KeyCode Up = ExtendedCode(Scan::Up);
inline constexpr KeyCode PgUp = ExtendedCode(Scan::PgUp);
inline constexpr KeyCode Left = ExtendedCode(Scan::Left);
inline constexpr KeyCode Right = ExtendedCode(Scan::Right);
inline constexpr KeyCode End = ExtendedCode(Scan::End);
inline constexpr KeyCode Down = ExtendedCode(Scan::Down);
inline constexpr KeyCode PgDn = ExtendedCode(Scan::PgDn);
inline constexpr KeyCode Ins = ExtendedCode(Scan::Ins);
inline constexpr KeyCode Del = ExtendedCode(Scan::Del);
inline constexpr KeyCode CtrlLeft = ExtendedCode(Scan::CtrlLeft);
inline constexpr KeyCode CtrlRight = ExtendedCode(Scan::CtrlRight);
inline constexpr KeyCode CtrlHome = ExtendedCode(Scan::CtrlHome);
inline constexpr KeyCode Paste = ExtendedCode(Scan::Paste);
inline constexpr KeyCode Mouse = ExtendedCode(Scan::Mouse);
}  // namespace Keys

// A key of the monitor's screens, letters alike in either case: a-z as
// A-Z, any other key as it is.
constexpr KeyCode UpperCaseKey(KeyCode key) {
    return key < 0x80 ? static_cast<KeyCode>(AsciiUpper(static_cast<char>(key))) : key;
}

// Every byte from the blank up but DEL (Ctrl-Backspace) is a character a
// field takes as typed, the code page's letters and graphics included.
constexpr bool IsTypedCharacter(KeyCode key) {
    return key >= ' ' && key < ExtendedBase && key != Keys::CtrlBackspace;
}

}  // namespace quill
