#include "console/cp437.h"

namespace quill {

namespace {

// Plain-ASCII stand-ins, one cell each, 16 bytes a line: iconv's ASCII has
// no form for the double box pieces or most control bytes' pictures, and
// several cells for others.
constexpr char AsciiGlyphs[257] =
    " OOvd+*o*oOfmJJ*"  // 00
    "><|!PS_|^v><L-^v"  // 10
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"  // 30
    "@ABCDEFGHIJKLMNO"  // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"  // 60
    "pqrstuvwxyz{|}~^"  // 70
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--24!<>"  // A0
    "###|++++++|+++++"  // B0
    "++++-++++++++=++"  // C0
    "+++++++++++#####"  // D0
    "aBGpSsmtFTOd8fen"  // E0
    "=+><()/~o..Vn2# "; // F0

}  // namespace

char Cp437Ascii(std::uint8_t byte) { return AsciiGlyphs[byte]; }

}  // namespace quill
