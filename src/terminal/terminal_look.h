// How a PC cell and the PC cursor look on a terminal: colour numbers,
// attributes, the cursor's form and the line-drawing stand-ins.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace quill {

// What the terminal offers: no colours (or NO_COLOR), 8 colours with bold
// for the bright foregrounds, or 16 colours.
enum class TerminalColours { None, Eight, Sixteen };

// The terminal's number of a PC colour 0-15: the PC counts blue as 1 and
// red as 4, the terminal the other way round; bright colours are 8 up.
int TerminalColour(int pc_colour);

// The colours and attributes a glyph is drawn in. Colours are terminal
// numbers, -1 the terminal's own default.
struct Pen {
    int Fg = -1;
    int Bg = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool Blink = false;
    bool LineDrawing = false;  // the glyph is from the alternate character set
    friend bool operator==(const Pen&, const Pen&) = default;
};

// One PC cell as the terminal draws it: its pen (the glyph decides on the
// line drawing), and Blank to draw a space in place of the character.
struct CellLook : Pen {
    bool Blank = false;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// In colour, the foreground on the background, bit 7 blinking; on 8
// colours the bright foregrounds are bold. On 8 colours black on black is a
// blank in light grey on black, and dark grey on black is light grey, as
// bold black is unreadable there.
//
// Without colours, as a monochrome PC display decodes the attribute, by
// its foreground (bits 0-2) and background (bits 4-6):
//   foreground 0 on background 0   invisible (a blank)
//   foreground 0 on any other      reverse
//   foreground 1 on background 0   underlined
//   anything else                  normal
// and bit 3 bold, bit 7 blinking, except on invisible cells.
CellLook LookOfCell(Attr attr, TerminalColours colours);

enum class CursorLook { Hidden, Underline, Block };

// Hidden when bit 5 of the start line is set or the start is below the
// end; an underline when the start line is in the lower half of the cell
// (8 scan lines in colour, 14 in monochrome); a block otherwise.
CursorLook LookOfCursor(CursorShape shape, std::uint16_t mode);

// The terminal's cursor style (the Ss capability's parameter) for a
// visible look: blinking, as the PC's cursor blinks.
int CursorStyle(CursorLook look);
// curs_set's visibility for a look where the terminal has no styles.
int CursorVisibility(CursorLook look);

// The VT100 line-drawing character (as curses' ACS names them: 'q' a
// horizontal line, 'l' an upper left corner ...) that stands for a CP437
// box piece or shade, double lines as single; 0 for other bytes.
char LineDrawingOf(std::uint8_t byte);

}  // namespace quill
