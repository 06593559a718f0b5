// What a terminal sends besides keys, decoded: the text of a bracketed
// paste, and xterm's mouse reports. No curses here; the terminal's input
// reads the bytes and hands them over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"

namespace quill {

// The most a paste keeps, in characters: far more than a message of 700
// lines holds. The rest of a longer paste is read and dropped.
inline constexpr std::size_t MaxPasteChars = 256 * 1024;

// A paste's characters as the console hands them on: code page 437 (a
// character the code page lacks as its plain form, else '?'), CR, LF and
// CR LF each one line end, given as CR; a tab as blanks up to the next
// multiple of 8 columns of its line; every other control dropped, so that
// nothing pasted can act as a command.
std::string DecodePaste(std::u32string_view chars);

// A control sequence ESC [ params final that reports the mouse, in xterm's
// SGR form (params "<b;x;y", final M for a press, m for a release) or its
// older normal form (no params, final M, then the three bytes in x10):
// the event on the terminal's cell, from 1. None for what no event comes
// of (motion, a sideways wheel, a report out of form).
std::optional<MouseEvent> SgrMouseReport(std::u32string_view params, char32_t final);
std::optional<MouseEvent> NormalMouseReport(const char32_t (&x10)[3]);

}  // namespace quill
