#include "console/console.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/halt.h"

namespace quill {

// The console model's own state. Global, as the PC's console is one for
// the whole run, and every layer above draws through it.
Attr TextAttr = NormalAttr;
std::uint16_t LastMode = ModeColour80;

namespace {

// A screen's window and cursor, kept while the other screen is drawn on.
struct Place {
    WindowRect Window;
    int CursorX = 1, CursorY = 1;
};

struct ConsoleState {
    ConsoleBackend* Backend = nullptr;
    ScreenBuffer Cells{};  // the PC's screen
    // The screen as large as the display, while it is drawn on or kept to
    // be drawn on again.
    std::vector<std::uint8_t> Canvas;
    ScreenSize CanvasSize{0, 0};
    ScreenFit Fit = ScreenFit::Pc;
    ScreenSize Display;
    WindowRect Window;
    int CursorX = 1;  // absolute, from 1
    int CursorY = 1;
    Place Other;  // the screen not drawn on now
    Text Note;
    Attr NoteAttr = NormalAttr;
    // The display as last composed for the backend.
    std::vector<std::uint8_t> View;
    CursorShape Shape;
    std::deque<InputEvent> Keys;
    bool ScanPending = false;
    std::uint8_t PendingScan = 0;
    WaitWatch Watch;
    // The last paste or mouse event ReadKey gave, and the last press, which
    // a second one soon after on its cell makes a double click.
    std::string Pasted;
    MouseEvent Mouse;
    std::optional<MouseEvent> LastPress;
    std::int64_t LastPressAt = 0;
};

// The cells, window, cursor and keyboard queue behind every console call.
ConsoleState console;

CursorShape StartShape(std::uint16_t mode) {
    return mode == ModeMono ? CursorShape{11, 12} : CursorShape{6, 7};
}

// The exit code of a run ended by Ctrl-Break, as DOS gives it.
constexpr int BreakExitCode = 255;

// Ctrl-Break is acted on at the next console operation, as on the PC.
void CheckBreak() {
    if (console.Backend == nullptr || !console.Backend->TakeBreak()) return;
    WriteText("^C");
    WriteLine();
    FlushConsole();
    Halt(BreakExitCode, {"^C"});
}

// The screen drawn on now.
CellGrid Drawn() {
    if (console.Fit == ScreenFit::Display)
        return {console.Canvas.data(), console.CanvasSize.Columns, console.CanvasSize.Rows};
    return {console.Cells.data(), ScreenCols, ScreenRows};
}

std::uint8_t* CellAt(int column, int row) { return Drawn().At(column, row); }

void FillRow(int row, int from, int to, Attr attr) {
    for (int column = from; column <= to; ++column) {
        std::uint8_t* cell = CellAt(column, row);
        cell[0] = ' ';
        cell[1] = attr;
    }
}

void ScrollWindowUp() {
    const WindowRect& w = console.Window;
    const auto bytes = static_cast<std::size_t>((w.Right - w.Left + 1) * 2);
    for (int row = w.Top; row < w.Bottom; ++row) std::memmove(CellAt(w.Left, row), CellAt(w.Left, row + 1), bytes);
    FillRow(w.Bottom, w.Left, w.Right, TextAttr);
}

WindowRect WholeOf(ScreenSize size) {
    return {1, 1, static_cast<std::uint8_t>(size.Columns), static_cast<std::uint8_t>(size.Rows)};
}

// Where the PC's screen stands in a larger one: in its middle.
ScreenSize PcOffsetIn(ScreenSize outer) { return {(outer.Columns - ScreenCols) / 2, (outer.Rows - ScreenRows) / 2}; }
ScreenSize PcOffset() { return PcOffsetIn(console.Display); }

// Cells of a screen of this size, blank in the PC's light grey.
void Blank(std::vector<std::uint8_t>& cells, ScreenSize size) {
    cells.assign(static_cast<std::size_t>(size.Columns * size.Rows * 2), ' ');
    for (std::size_t at = 1; at < cells.size(); at += 2) cells[at] = NormalAttr;
}

// A blank canvas of the display's size, its window the whole of it and
// the cursor at its top.
void FitCanvas() {
    console.CanvasSize = console.Display;
    Blank(console.Canvas, console.CanvasSize);
    console.Window = WholeOf(console.CanvasSize);
    console.CursorX = console.CursorY = 1;
}

// A display of another size: the canvas, drawn on, takes it at once.
void TakeDisplaySize() {
    console.Display = console.Backend->DisplaySize();
    if (console.Fit == ScreenFit::Display && console.CanvasSize != console.Display) FitCanvas();
}

// The display as it is to look: the canvas; or the PC's screen in its
// middle, the margins blank in the PC's light grey and the note under it.
void ComposeView() {
    const ScreenSize size = console.Display;
    if (console.Fit == ScreenFit::Display) {
        console.View = console.Canvas;
        return;
    }
    Blank(console.View, size);
    const CellGrid view{console.View.data(), size.Columns, size.Rows};
    const ScreenSize offset = PcOffset();
    for (int row = 1; row <= ScreenRows; ++row)
        std::memcpy(view.At(offset.Columns + 1, offset.Rows + row), &console.Cells[CellOffset(1, row)], RowBytes);
    const int note_row = offset.Rows + ScreenRows + 1;
    if (console.Note.empty() || note_row > size.Rows) return;
    const Text note = console.Note.Sub(0, ScreenCols);
    const int first = offset.Columns + (ScreenCols - static_cast<int>(note.size())) / 2 + 1;
    for (std::size_t i = 0; i < note.size(); ++i) {
        std::uint8_t* cell = view.At(first + static_cast<int>(i), note_row);
        cell[0] = note[i];
        cell[1] = console.NoteAttr;
    }
}

void LineFeed() {
    if (console.CursorY < console.Window.Bottom)
        ++console.CursorY;
    else
        ScrollWindowUp();
}

void PutGlyph(std::uint8_t ch) {
    std::uint8_t* cell = CellAt(console.CursorX, console.CursorY);
    cell[0] = ch;
    cell[1] = TextAttr;
    if (++console.CursorX > console.Window.Right) {
        console.CursorX = console.Window.Left;
        LineFeed();
    }
}

void PutChar(std::uint8_t ch) {
    switch (ch) {
    case Control::CarriageReturn: console.CursorX = console.Window.Left; return;
    case Control::LineFeed: LineFeed(); return;
    case Control::Backspace:
        if (console.CursorX > console.Window.Left) --console.CursorX;
        return;
    case Control::Bell: console.Backend->Bell(); return;
    default: PutGlyph(ch); return;
    }
}

// A mouse event on the display's cells as one on the screen drawn on: none
// in the margins around the PC's screen.
bool OnDrawnScreen(MouseEvent& mouse) {
    if (console.Fit == ScreenFit::Pc) {
        const ScreenSize offset = PcOffset();
        mouse.Column -= offset.Columns;
        mouse.Row -= offset.Rows;
    }
    const CellGrid drawn = Drawn();
    return mouse.Column >= 1 && mouse.Row >= 1 && mouse.Column <= drawn.Columns && mouse.Row <= drawn.Rows;
}

// Takes the next key from the backend into the queue; false when none
// waits.
bool FetchKey() {
    if (!console.Keys.empty()) return true;
    while (std::optional<InputEvent> event = console.Backend->PollInput()) {
        const bool mouse = event->Key.Char == 0 && event->Key.Scan == Scan::Mouse;
        if (mouse && !OnDrawnScreen(event->Mouse)) continue;
        console.Keys.push_back(std::move(*event));
        return true;
    }
    return false;
}

// As quick as a double click takes on most desktops.
constexpr std::int64_t DoubleClickMs = 400;

// A press soon after another of the same button on the same cell is the
// second of a double click; the one after that starts anew.
void CountClicks(MouseEvent& mouse) {
    if (mouse.What != MouseEvent::Action::Press) return;
    const std::int64_t now = console.Backend->NowMs();
    const std::optional<MouseEvent>& last = console.LastPress;
    const bool second = last && last->Clicks == 1 && last->Button == mouse.Button && last->Column == mouse.Column &&
                        last->Row == mouse.Row && now - console.LastPressAt <= DoubleClickMs;
    mouse.Clicks = second ? 2 : 1;
    console.LastPress = mouse;
    console.LastPressAt = now;
}

// A paste or a mouse event leaves its data for the reader of its code.
void TakeData(InputEvent& event) {
    if (event.Key.Char != 0) return;
    if (event.Key.Scan == Scan::Paste) console.Pasted = std::move(event.Pasted);
    if (event.Key.Scan != Scan::Mouse) return;
    CountClicks(event.Mouse);
    console.Mouse = event.Mouse;
}

bool Watching() { return console.Watch.Changed != nullptr; }

// One wait of the backend for a key, with the watch's own descriptor and
// limit when the caller brings none; the watch's routine runs on anything
// but a key or a break.
WaitResult WaitWatched(int ms, int fd) {
    FlushConsole();
    WaitResult result;
    if (fd >= 0 || !Watching()) {
        result = console.Backend->WaitKey(ms, fd);
        if (result == WaitResult::Resized) TakeDisplaySize();
        return result;
    }
    const WaitWatch& watch = console.Watch;
    result = console.Backend->WaitKey(SoonerWait(ms, watch.PollMs), watch.Fd);
    if (result == WaitResult::Resized) TakeDisplaySize();
    if (result == WaitResult::Event || result == WaitResult::TimedOut) {
        // Copied: the routine may set another watch.
        std::function<void()> changed = watch.Changed;
        changed();
    }
    return result == WaitResult::Event ? WaitResult::TimedOut : result;
}

}  // namespace

void StartConsole(ConsoleBackend& backend) {
    console = ConsoleState{};
    console.Backend = &backend;
    console.Display = backend.DisplaySize();
    LastMode = backend.StartMode();
    TextAttr = NormalAttr;
    console.Shape = StartShape(LastMode);
    for (int row = 1; row <= ScreenRows; ++row) FillRow(row, 1, ScreenCols, NormalAttr);
}

void StopConsole() { console.Backend = nullptr; }

ScreenBuffer& Screen() { return console.Cells; }

CellGrid DrawnScreen() { return Drawn(); }

ScreenSize ConsoleSize() {
    const CellGrid drawn = Drawn();
    return {drawn.Columns, drawn.Rows};
}

ScreenSize DisplaySize() { return console.Display; }

ScreenFit GetScreenFit() { return console.Fit; }

void SetScreenFit(ScreenFit fit) {
    if (fit == console.Fit) return;
    // What the other screen last had stays its own.
    const Place leaving{console.Window, console.CursorX, console.CursorY};
    const bool fresh_canvas = fit == ScreenFit::Display && console.CanvasSize != console.Display;
    if (fit == ScreenFit::Pc) {
        // The PC's screen shows what the middle of the canvas showed.
        const ScreenSize offset = PcOffsetIn(console.CanvasSize);
        const CellGrid canvas = Drawn();
        for (int row = 1; row <= ScreenRows; ++row)
            std::memcpy(&console.Cells[CellOffset(1, row)], canvas.At(offset.Columns + 1, offset.Rows + row), RowBytes);
    }
    console.Fit = fit;
    if (fresh_canvas) {
        FitCanvas();
    } else {
        console.Window = console.Other.Window;
        console.CursorX = console.Other.CursorX;
        console.CursorY = console.Other.CursorY;
    }
    console.Other = leaving;
}

void SetMarginNote(const Text& text, Attr attr) {
    console.Note = text;
    console.NoteAttr = attr;
}

void SetWindow(int left, int top, int right, int bottom) {
    CheckBreak();
    const CellGrid drawn = Drawn();
    if (left < 1 || top < 1 || right > drawn.Columns || bottom > drawn.Rows || left > right || top > bottom) return;
    console.Window = WindowRect{static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(top),
                                static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(bottom)};
    console.CursorX = left;
    console.CursorY = top;
}

WindowRect GetWindow() { return console.Window; }

void GotoXY(int column, int row) {
    CheckBreak();
    const WindowRect& w = console.Window;
    int x = w.Left + column - 1;
    int y = w.Top + row - 1;
    if (column < 1 || row < 1 || x > w.Right || y > w.Bottom) return;
    console.CursorX = x;
    console.CursorY = y;
}

int WhereX() { return console.CursorX - console.Window.Left + 1; }
int WhereY() { return console.CursorY - console.Window.Top + 1; }

void ClearScreen() {
    CheckBreak();
    const WindowRect& w = console.Window;
    for (int row = w.Top; row <= w.Bottom; ++row) FillRow(row, w.Left, w.Right, TextAttr);
    console.CursorX = w.Left;
    console.CursorY = w.Top;
}

void ClearToEol() {
    CheckBreak();
    FillRow(console.CursorY, console.CursorX, console.Window.Right, TextAttr);
}

void SetTextColor(int colour) { TextAttr = static_cast<Attr>((TextAttr & 0x70) | (colour & 0x0F)); }

void SetTextBackground(int colour) { TextAttr = static_cast<Attr>((TextAttr & 0x8F) | ((colour & 0x07) << 4)); }

void WriteText(std::string_view chars) {
    CheckBreak();
    for (char ch : chars) PutChar(static_cast<std::uint8_t>(ch));
}

void WriteText(const Text& text) { WriteText(text.view()); }
void WriteText(const char* chars) { WriteText(std::string_view(chars)); }

void WriteChar(std::uint8_t ch) {
    CheckBreak();
    PutChar(ch);
}

void WriteGlyphs(std::string_view chars) {
    CheckBreak();
    for (char ch : chars) PutGlyph(static_cast<std::uint8_t>(ch));
}

void WriteGlyphs(const Text& text) { WriteGlyphs(text.view()); }

void WriteNumber(unsigned long number) { WriteText(std::to_string(number)); }

void WriteLine(std::string_view chars) {
    WriteText(chars);
    WriteText("\r\n");
}

void WriteLine(const Text& text) { WriteLine(text.view()); }
void WriteLine(const char* chars) { WriteLine(std::string_view(chars)); }

std::uint8_t ReadKey() {
    CheckBreak();
    if (console.ScanPending) {
        console.ScanPending = false;
        return console.PendingScan;
    }
    while (!FetchKey())
        if (WaitWatched(-1, -1) == WaitResult::Break) CheckBreak();
    InputEvent event = std::move(console.Keys.front());
    console.Keys.pop_front();
    const PcKey key = event.Key;
    TakeData(event);
    if (console.Watch.KeyTaken) {
        std::function<void()> key_taken = console.Watch.KeyTaken;
        key_taken();
    }
    if (key.Char == 0) {
        console.ScanPending = true;
        console.PendingScan = key.Scan;
    }
    return key.Char;
}

bool KeyPressed() {
    CheckBreak();
    return console.ScanPending || FetchKey();
}

bool WaitForKey(int ms) { return WaitForKeyOrEvent(ms, -1) == WaitResult::Key; }

WaitResult WaitForKeyOrEvent(int ms, int fd) {
    for (;;) {
        if (KeyPressed()) return WaitResult::Key;
        WaitResult result = WaitWatched(ms, fd);
        if (result == WaitResult::Break) CheckBreak();
        // Told before a key that came meanwhile: the screen may have to
        // be drawn anew first.
        if (result == WaitResult::Resized) return result;
        if (KeyPressed()) return WaitResult::Key;
        // A wait for ever that the watch woke goes on.
        if (ms >= 0 || fd >= 0 || !Watching()) return result == WaitResult::Event ? WaitResult::Event : WaitResult::TimedOut;
    }
}

void Delay(int ms) {
    CheckBreak();
    FlushConsole();
    console.Backend->Sleep(ms);
    CheckBreak();
}

void SetTextMode(std::uint16_t mode) {
    CheckBreak();
    SetScreenFit(ScreenFit::Pc);
    LastMode = mode;
    console.Window = WindowRect{};
    console.CursorX = console.CursorY = 1;
    TextAttr = NormalAttr;
    for (int row = 1; row <= ScreenRows; ++row) FillRow(row, 1, ScreenCols, NormalAttr);
}

std::int64_t NowMs() { return console.Backend->NowMs(); }

void SetWaitWatch(WaitWatch watch) { console.Watch = std::move(watch); }

const std::string& TakenPaste() { return console.Pasted; }
const MouseEvent& TakenMouse() { return console.Mouse; }

CursorShape GetConsoleCursorShape() { return console.Shape; }

void SetConsoleCursorShape(CursorShape shape) { console.Shape = shape; }

void FlushConsole() {
    if (console.Backend == nullptr) return;
    ComposeView();
    const bool pc = console.Fit == ScreenFit::Pc;
    const ScreenSize offset = pc ? PcOffset() : ScreenSize{0, 0};
    const ScreenView view{console.View.data(),          console.Display.Columns,        console.Display.Rows,
                          console.CursorX + offset.Columns, console.CursorY + offset.Rows, console.Shape,
                          LastMode};
    console.Backend->Show(view);
}

}  // namespace quill
