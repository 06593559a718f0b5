// The PC text console: the 80 x 25 cell buffer, the window, the cursor, the
// text attribute and the keyboard, on top of a backend that shows the cells.
// Every subsystem draws through these operations or into the cell buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/types.h"
#include "console/backend.h"

namespace quill {

// The attribute for all writing and clearing; read and set directly.
extern Attr TextAttr;
// The text mode found at start and after each SetTextMode; 7 monochrome.
extern std::uint16_t LastMode;

// Starts the console on a backend: whole-screen window, cursor at (1,1),
// TextAttr 7, blank cells in attribute 7, cursor shape 6-7.
void StartConsole(ConsoleBackend& backend);
// Leaves the backend alone from now on.
void StopConsole();

// The PC's cells; a direct write shows at the next flush like console
// output.
ScreenBuffer& Screen();
// Byte offset of the PC's cell (column, row), both from 1.
inline constexpr int CellOffset(int column, int row) { return (row - 1) * RowBytes + (column - 1) * 2; }

// Which screen the console draws on and shows. The PC's 80 x 25 cells
// stand in the middle of a larger display, the margins blank in the PC's
// light grey (attribute 07h), for the screens that are the PC's; a canvas
// as large as the display is the screen for those that use the whole
// window, and takes the display's size whenever it changes (a wait for a
// key then ends with WaitResult::Resized, the canvas blank, for the screen
// to draw anew). Each keeps its window and cursor while the other is drawn
// on; the PC's screen, taken again, shows what the middle of the canvas
// showed, and the canvas, taken again at the size it had, what it held.
// Every operation here, and the direct drawing of the screen layer, works
// on the screen drawn on; mouse events come on its cells.
enum class ScreenFit : std::uint8_t { Pc, Display };
void SetScreenFit(ScreenFit fit);
ScreenFit GetScreenFit();
// The display's size: the terminal's, at least 80 x 25.
ScreenSize DisplaySize();
// The size of the screen drawn on: 80 x 25, or the display's.
ScreenSize ConsoleSize();

// The cells of the screen drawn on.
struct CellGrid {
    std::uint8_t* Cells;
    int Columns, Rows;
    // Cell (column, row), both from 1: its character, then its attribute.
    std::uint8_t* At(int column, int row) const {
        return Cells + (static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(Columns) +
                        static_cast<std::size_t>(column - 1)) *
                           2;
    }
};
CellGrid DrawnScreen();

// One line in the display's margin right under the PC's screen, in the
// middle, where a taller display has that row; empty: none. The canvas
// covers it.
void SetMarginNote(const Text& text, Attr attr);

struct WindowRect {
    std::uint8_t Left = 1, Top = 1, Right = ScreenCols, Bottom = ScreenRows;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Corners in screen coordinates, from 1, inclusive; out of order or off the
// screen: ignored. The cursor goes to the window's (1,1).
void SetWindow(int left, int top, int right, int bottom);
WindowRect GetWindow();

// Relative to the window, from 1; outside it: ignored.
void GotoXY(int column, int row);
int WhereX();
int WhereY();

void ClearScreen();
void ClearToEol();

// 0-15: sets bits 0-3 and clears the blink bit.
void SetTextColor(int colour);
// 0-7: sets bits 4-6.
void SetTextBackground(int colour);

// The controls that WriteText acts on instead of drawing them.
namespace Control {
inline constexpr std::uint8_t Bell = 7, Backspace = 8, LineFeed = 10, CarriageReturn = 13;
}  // namespace Control

// Draws at the cursor in TextAttr, wrapping at the window's right edge and
// scrolling at its bottom; the controls above are not drawn.
void WriteText(std::string_view chars);
void WriteText(const Text& text);
void WriteText(const char* chars);
void WriteChar(std::uint8_t ch);
void WriteNumber(unsigned long number);
// Like WriteText, but every byte is drawn as its glyph, controls included:
// for texts that come from files, whose bytes must never steer the cursor.
void WriteGlyphs(std::string_view chars);
void WriteGlyphs(const Text& text);
void WriteLine(std::string_view chars = {});
void WriteLine(const Text& text);
void WriteLine(const char* chars);

// Waits for a key; a key without a character gives 0, the next call its
// scan code. A paste gives 0 and Scan::Paste, a mouse event 0 and
// Scan::Mouse: their data is then TakenPaste() or TakenMouse().
std::uint8_t ReadKey();
// The text of the paste ReadKey gave last, and the mouse event (its Clicks
// counted); each stays until ReadKey gives the next of its kind.
const std::string& TakenPaste();
const MouseEvent& TakenMouse();
// A key or pending scan code waits; never blocks.
bool KeyPressed();
// Waits up to ms for a key without taking it; true when one waits. Lets a
// key reader sleep between calls of its idle routine instead of spinning.
bool WaitForKey(int ms);
// Waits up to ms (negative: for ever) for a key, or until fd (unless
// negative) is readable, taking neither: Key when a key waits, else Event
// when fd is readable, else TimedOut. Lets a reader follow a file while it
// waits for the keyboard.
WaitResult WaitForKeyOrEvent(int ms, int fd);

void Delay(int ms);

// Milliseconds on the backend's clock, which only goes forward: the
// terminal's steady clock, the tests' virtual one.
std::int64_t NowMs();

// A file followed while the program waits for a key in code that knows
// nothing of it (the chat watch while the editor has the keyboard). Every
// wait for a key that watches no descriptor of its own (ReadKey, and
// WaitForKeyOrEvent with fd -1) also ends when Fd (unless negative) is
// readable, or after PollMs (unless negative), runs Changed and then waits
// on; a wait with a limit may end early then. Every key ReadKey takes runs
// KeyTaken first. Changed and KeyTaken may draw only into the cells, and
// never move the cursor or change TextAttr: the code that waits owns them.
struct WaitWatch {
    int Fd = -1;
    int PollMs = -1;
    std::function<void()> Changed;
    std::function<void()> KeyTaken;
};
// Replaces the watch before; WaitWatch{} ends it.
void SetWaitWatch(WaitWatch watch);

// The window becomes the whole screen, TextAttr the start attribute.
void SetTextMode(std::uint16_t mode);

// The hardware cursor.
CursorShape GetConsoleCursorShape();
void SetConsoleCursorShape(CursorShape shape);

// Shows the cells now; the key reads and Delay do this themselves.
void FlushConsole();

}  // namespace quill
