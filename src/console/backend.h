// What the console model needs from whatever shows its cells and reads the
// keyboard: the real terminal or the in-memory backend of the tests.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/keys.h"
#include "common/types.h"

namespace quill {

inline constexpr int ScreenCols = 80;
inline constexpr int ScreenRows = 25;
// Each cell is a character byte then an attribute byte.
inline constexpr int RowBytes = ScreenCols * 2;
inline constexpr int ScreenBytes = RowBytes * ScreenRows;

// The 80 x 25 cells, a row after another: the single truth of what is on
// screen.
using ScreenBuffer = std::array<std::uint8_t, ScreenBytes>;

// A key as the PC keyboard gives it: a character, or 0 and a scan code.
struct PcKey {
    std::uint8_t Char = 0;
    std::uint8_t Scan = 0;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

// A mouse event: a button pressed or released, or the wheel turned, over
// a cell. The backend gives the cell of the terminal; once taken from the
// console it is the cell of the console's screen.
struct MouseEvent {
    enum class Action : std::uint8_t { Press, Release, WheelUp, WheelDown };
    Action What = Action::Press;
    int Button = 1;  // 1 left, 2 middle, 3 right; 0 for the wheel and a release that does not say
    int Column = 1, Row = 1;
    // 2 for a press of the same button on the same cell soon after the last.
    int Clicks = 1;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// What the terminal sends, kept as data (as tmux keeps keys): a key, or a
// paste or a mouse event as the key codes Scan::Paste and Scan::Mouse with
// their data.
struct InputEvent {
    InputEvent() = default;
    // A key is an event of its own.
    InputEvent(PcKey key) : Key(key) {}  // NOLINT(google-explicit-constructor)
    InputEvent(PcKey key, std::string pasted, MouseEvent mouse)
        : Key(key), Pasted(std::move(pasted)), Mouse(mouse) {}

    PcKey Key;
    // A paste: code page 437 text whose only control is CR, a line end;
    // tabs are blanks already and other controls gone.
    std::string Pasted;
    MouseEvent Mouse;
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

inline InputEvent PasteEvent(std::string text) { return {PcKey{0, Scan::Paste}, std::move(text), {}}; }
inline InputEvent MouseInput(MouseEvent mouse) { return {PcKey{0, Scan::Mouse}, {}, mouse}; }

// A size in cells.
struct ScreenSize {
    int Columns = ScreenCols;
    int Rows = ScreenRows;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// What the display looks like at one moment: its cells (Columns x Rows, a
// character byte then an attribute byte each, row after row), where the
// cursor stands (from 1) and its shape.
struct ScreenView {
    const std::uint8_t* Cells = nullptr;
    int Columns = ScreenCols;
    int Rows = ScreenRows;
    int CursorX = 1;
    int CursorY = 1;
    CursorShape Shape;
    std::uint16_t Mode = ModeColour80;
};

// Why a wait for a key ended: a key waits, the time was up, Ctrl-Break,
// the descriptor the wait also watched became readable, or the display
// took another size.
enum class WaitResult { Key, TimedOut, Break, Event, Resized };

struct ConsoleBackend {
    virtual ~ConsoleBackend() = default;

    // The text mode at start: 7 on a monochrome display, 3 otherwise.
    virtual std::uint16_t StartMode() = 0;

    // The display's size in cells, at least 80 x 25 and at most 255 x 255
    // (a window's corners are bytes); a smaller terminal shows a notice of
    // its own meanwhile.
    virtual ScreenSize DisplaySize() { return {}; }

    // Brings the real display up to date with the view, as large as the
    // display. Called when the program waits for a key or delays, never
    // per character.
    virtual void Show(const ScreenView& view) = 0;

    // A key, paste or mouse event if one waits; never blocks.
    virtual std::optional<InputEvent> PollInput() = 0;

    // Waits up to timeout_ms (negative: for ever) for a key, or until
    // event_fd (unless negative) is readable; nothing is read from it; or
    // until the display's size changes. The backend repaints meanwhile when
    // it must (a resize, a resumed suspend). Mouse events are on the
    // display's cells.
    virtual WaitResult WaitKey(int timeout_ms, int event_fd) = 0;

    // Waits this long; keys typed meanwhile stay queued.
    virtual void Sleep(int ms) = 0;

    virtual void Bell() = 0;

    // True once Ctrl-Break (Ctrl-C) has been pressed; clears the flag.
    virtual bool TakeBreak() = 0;

    // Milliseconds on a clock that only goes forward, from any start.
    virtual std::int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace quill
