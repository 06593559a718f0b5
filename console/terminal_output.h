// What the real terminal shows, through curses: its capabilities, the
// colours and glyphs it offers, the cells painted, the cursor's place and
// look, and the notice while the terminal is smaller than 80 x 25.
#pragma once

#include <curses.h>

#include <array>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/terminal_look.h"

namespace quill {

// A string capability of the terminal; null where it has none.
const char* Capability(const char* name);
// A capability as the bytes to send, padding resolved.
std::string Expand(const char* capability);

class TerminalOutput {
public:
    // Once curses has the terminal: colours, glyphs and cursor styles.
    void SetUp();

    TerminalColours Colours() const { return Palette; }
    bool TooSmall() const { return NoticeShown; }

    // Keeps the view and paints it, unless the notice shows.
    void Show(const ScreenView& view);
    // The size again, and everything drawn anew or the notice.
    void Refit();
    void Bell();

    // Handing the terminal back: a cursor for the shell, before curses
    // lets go; the terminal's own cursor style, after.
    void ShowShellCursor();
    void ResetCursorStyle();
    // What puts the screen back without curses, for a crash.
    std::string RestoreBytes() const;

private:
    void SetUpColours();
    void SetUpGlyphs();
    void ShowNotice();
    void Paint();
    void DrawCell(int row, int column, std::uint8_t ch, Attr attr);
    void ShowCursorLook();

    TerminalColours Palette = TerminalColours::None;
    bool Utf8 = false;
    std::array<wchar_t, 256> WideGlyphs{};
    std::array<chtype, 256> NarrowGlyphs{};
    const char* SetStyle = nullptr;    // Ss
    const char* ResetStyle = nullptr;  // Se

    // What the program showed last, and what is drawn of it.
    ScreenBuffer Latest{};
    ScreenBuffer Drawn{};
    bool DrawnValid = false;
    int CursorX = 1, CursorY = 1;
    CursorShape Shape;
    std::uint16_t Mode = ModeColour80;
    std::optional<CursorLook> ShownLook;

    bool NoticeShown = false;  // the terminal is too small
};

}  // namespace quill
