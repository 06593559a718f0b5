/*
 * Translates PC attribute bytes, cursor shapes and box characters into terms a terminal
 * understands, by table lookups and bit tests. It keeps no state, so calls may come in any order.
 * Cell attributes branch on the palette first: without colours the monochrome rules decide,
 * otherwise both colours go through the PC-to-terminal number mapping.
 */
#include "terminal/terminal_look.h"

#include <string_view>

namespace quill {

namespace {

// The terminal's numbers of PC colours 0-7.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int LightGrey = 7;

// Box pieces B3h-DAh in order: │┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌
constexpr std::string_view BoxPieces = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(BoxPieces.size() == 0xDA - 0xB3 + 1);

CellLook MonoLook(Attr attr) {
    int fg = attr & 0x07;
    int bg = (attr >> 4) & 0x07;
    CellLook look;
    if (fg == 0 && bg == 0) {
        look.Blank = true;
        return look;
    }
    look.Reverse = fg == 0;
    look.Underline = fg == 1 && bg == 0;
    look.Bold = (attr & 0x08) != 0;
    look.Blink = (attr & 0x80) != 0;
    return look;
}

}  // namespace

// Bit 3 passes through unmapped: bright red 12 gives AnsiOfPc[4] + 8 = 9.
int TerminalColour(int pc_colour) { return AnsiOfPc[pc_colour & 7] + (pc_colour & 8); }

CellLook LookOfCell(Attr attr, TerminalColours colours) {
    if (colours == TerminalColours::None) return MonoLook(attr);
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    CellLook look;
    look.Bg = TerminalColour(bg);
    look.Blink = (attr & 0x80) != 0;
    if (colours == TerminalColours::Sixteen) {
        look.Fg = TerminalColour(fg);
        return look;
    }
    look.Fg = TerminalColour(fg & 7);
    look.Bold = (fg & 8) != 0;
    if (look.Fg == 0 && look.Bg == 0) {
        // Blank must be taken before Bold is cleared: 08h arrives bold and stays visible, 00h
        // becomes a blank.
        look.Blank = !look.Bold;
        look.Fg = LightGrey;
        look.Bold = false;
    }
    return look;
}

CursorLook LookOfCursor(CursorShape shape, std::uint16_t mode) {
    if ((shape.Start & CursorHiddenBit) != 0 || shape.Start > shape.End) return CursorLook::Hidden;
    int cell_lines = mode == ModeMono ? 14 : 8;
    return shape.Start >= cell_lines / 2 ? CursorLook::Underline : CursorLook::Block;
}

int CursorStyle(CursorLook look) { return look == CursorLook::Underline ? 3 : 1; }

int CursorVisibility(CursorLook look) {
    switch (look) {
    case CursorLook::Hidden: return 0;
    case CursorLook::Underline: return 1;
    case CursorLook::Block: return 2;
    }
    return 1;
}

char LineDrawingOf(std::uint8_t byte) {
    if (byte >= 0xB0 && byte <= 0xB2) return 'a';
    if (byte == 0xDB) return '0';
    // C4h gives index 17, 'q'.
    if (byte >= 0xB3 && byte <= 0xDA) return BoxPieces[byte - 0xB3];
    return 0;
}

}  // namespace quill
