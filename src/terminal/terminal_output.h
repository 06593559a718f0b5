// What the real terminal shows: the console's view of the display (the PC's
// cells in its middle and the margins, or a canvas as large as it), the
// cursor's place and look, and the notice while the terminal is smaller
// than 80 x 25. Curses draws nothing here: the painter sends each change
// itself, and the colours stay set from one update to the next.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "terminal/terminal_look.h"
#include "terminal/terminal_paint.h"

namespace quill {

class TerminalOutput {
public:
    // Once curses has the terminal: colours, glyphs, cursor styles.
    void SetUp();

    TerminalColours Colours() const { return Palette; }
    bool TooSmall() const { return NoticeShown; }
    // The terminal's size as the console's display: at least 80 x 25, at
    // most 255 x 255.
    ScreenSize DisplaySize() const;
    // An update the terminal did not take whole: it stalls or is gone.
    bool Stalled() const { return OutputStalled; }

    // Keeps the view and paints what changed, unless the notice shows.
    void Show(const ScreenView& view);
    // The size again, and everything drawn anew or the notice.
    void Refit();
    // The terminal shows something else now (the shell's screen).
    void Forget();
    void Bell();
    // The cell of the view (column, row) that a terminal cell shows, from
    // 1; none off the view or while the notice shows.
    std::optional<std::pair<int, int>> ViewCellAt(int column, int row) const;

    // What hands the screen back before the terminal's own modes: the
    // cursor visible in the terminal's own style, the terminal's own
    // colours, and the cursor at the start of the bottom row; or, where
    // the terminal has no screen of the shell's to go back to, the screen
    // cleared in those colours with the cursor at the top.
    enum class LeaveAt { BottomRow, ClearedTop };
    std::string LeaveBytes(LeaveAt at) const;

private:
    void SetUpColours();
    void SetUpGlyphs();
    void ShowNotice();
    void PlaceView();
    void Paint();
    std::string CursorLookBytes(CursorLook look) const;
    void Send(const std::string& bytes);

    TerminalColours Palette = TerminalColours::None;
    TerminalStrings Strings;
    TerminalPainter Painter;
    // Each byte's glyph, and each attribute's look, on this terminal.
    std::array<TermCell, 256> Glyphs{};
    std::array<CellLook, 256> Looks{};
    std::string SetStyle;    // Ss, a template; empty without styles
    std::string ResetStyle;  // Se
    std::string Hide, Normal, VeryVisible, BellBytes;

    // What the program showed last, the whole terminal as it should look
    // (made from the view Built), and the place of the view in it: the
    // whole terminal, unless the terminal has taken another size since.
    std::vector<std::uint8_t> Latest;
    ScreenSize LatestSize;
    std::vector<std::uint8_t> Built;
    ScreenSize BuiltSize;
    bool WantBuilt = false;
    std::vector<TermCell> Want;
    std::vector<bool> ChangedRows;
    int Top = 0, Left = 0;
    int CursorX = 1, CursorY = 1;
    CursorShape Shape;
    std::uint16_t Mode = ModeColour80;
    std::optional<CursorLook> ShownLook;

    bool NoticeShown = false;  // the terminal is too small
    bool OutputStalled = false;
};

}  // namespace quill
