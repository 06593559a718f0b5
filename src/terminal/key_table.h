// The keys a terminal sends and the PC keys they stand for. Curses finds
// most keys through the terminal's description (its capability names);
// KnownKeySequences adds what xterm, rxvt, screen, tmux and the Linux
// console send, for descriptions that lack some of them.
//
// A character key is {character, 0}; an extended key is {0, scan code}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/keys.h"
#include "console/backend.h"

namespace quill {

constexpr PcKey ExtendedKey(std::uint8_t scan) { return PcKey{0, scan}; }

// Ctrl-Backspace, where the terminal sends it apart from Backspace.
inline constexpr PcKey CtrlBackspace{0x7F, 0};

struct CapabilityKey {
    std::string Capability;  // a terminfo name: kcub1, kf9, kLFT5 ...
    PcKey Key;
};

// Every key capability with a PC key, the standard names and the extended
// ones (kLFT5, kHOM3 ...) that xterm-like descriptions carry.
const std::vector<CapabilityKey>& CapabilityKeys();

struct SequenceKey {
    std::string Bytes;
    PcKey Key;
};

// The sequences the common terminals send for the keys, whatever their
// description says. No sequence is listed twice, and none is the start of
// another.
const std::vector<SequenceKey>& KnownKeySequences();

// The keys for a character typed, never none: control characters as
// themselves, NUL as the PC's Ctrl-2, anything else as its CP437 byte, or,
// where the code page lacks it, the bytes of its plain form, one key each
// (€ gives E, U, R), else '?' (Cp437FromCharacter). The pictures of the
// control bytes (☺, •, §) are not turned into those bytes, which the BBS
// takes as display codes. Of ^H and DEL, the one that is the terminal's
// erase character (VERASE) is Backspace (8) and the other Ctrl-Backspace;
// with another erase character, or none (0), both are Backspace.
std::vector<PcKey> TypedKey(char32_t ch, std::uint8_t erase = 0);

// Alt with the key that typed this character (a terminal sends Esc and
// the character): the PC's Alt code, letters in either case alike; none for
// characters without one.
std::optional<PcKey> AltKey(char32_t ch);

// Alt with a key curses decoded (rxvt sends Esc and the key's sequence;
// Backspace and Enter may be decoded keys too); none where the PC has no
// Alt form.
std::optional<PcKey> AltOf(PcKey key);

}  // namespace quill
