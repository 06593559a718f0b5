// A program for the end-to-end tests of the real terminal: it draws every
// glyph and every colour pair through the console, then echoes the PC codes
// of the keys it reads until Ctrl-X.
//
//   rows 1-4    bytes 00h-FFh, 64 a row, in 07h; "mode 3" or "mode 7" at
//               column 70 of row 1
//   rows 6-13   attributes 00h-7Fh, background by row, foreground by
//               column: each " XX " (its hex value), four cells
//   row 15      " 87 ", " F0 ", " 9E " in those blinking attributes
//   row 20      "#n XX" or "#n 00 XX": the n-th key read
//
// h, b and l set the hidden, block and line cursor; t throws a standard
// exception and u something else, that nothing in the program handles; f
// floods the terminal, drawing the whole screen anew a thousand times.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "app/terminal_run.h"
#include "draw/display.h"

namespace quill {
namespace {

constexpr std::uint8_t CtrlX = 24;

std::string Hex(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

void PutCell(int column, int row, std::uint8_t ch, Attr attr) {
    Screen()[CellOffset(column, row)] = ch;
    Screen()[CellOffset(column, row) + 1] = attr;
}

void PutSample(int column, int row, Attr attr) {
    std::string text = " " + Hex(attr) + " ";
    for (int i = 0; i < 4; ++i) PutCell(column + i, row, static_cast<std::uint8_t>(text[i]), attr);
}

void DrawProbe() {
    for (int byte = 0; byte < 256; ++byte) PutCell(1 + byte % 64, 1 + byte / 64, static_cast<std::uint8_t>(byte), 0x07);
    GotoXY(70, 1);
    WriteText("mode " + std::to_string(LastMode));
    for (int attr = 0; attr < 128; ++attr) PutSample(1 + (attr % 16) * 4, 6 + attr / 16, static_cast<Attr>(attr));
    const Attr blinking[] = {0x87, 0xF0, 0x9E};
    for (int i = 0; i < 3; ++i) PutSample(1 + 4 * i, 15, blinking[i]);
    GotoXY(1, 20);
}

void Flood() {
    for (int i = 0; i < 1000; ++i) {
        for (int at = 0; at < ScreenBytes; at += 2) {
            Screen()[at] = static_cast<std::uint8_t>('A' + i % 26);
            Screen()[at + 1] = i % 2 == 0 ? 0x1F : 0x2E;
        }
        Delay(0);
    }
}

void EchoKeys() {
    for (int count = 1;; ++count) {
        std::uint8_t ch = ReadKey();
        std::string text = "#" + std::to_string(count) + " " + Hex(ch);
        if (ch == 0) text += " " + Hex(ReadKey());
        GotoXY(1, 20);
        WriteText(text);
        ClearToEol();
        switch (ch) {
        case 'h': SetHiddenCursor(); break;
        case 'b': SetBlockCursor(); break;
        case 'l': SetLineCursor(); break;
        case 't': throw std::runtime_error("the probe was told to fail");
        case 'u': throw 't';
        case 'f': Flood(); break;
        case CtrlX: return;
        default: break;
        }
    }
}

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    using namespace quill;
    return RunInTerminal(argc, argv, [] {
        DrawProbe();
        EchoKeys();
    });
}
