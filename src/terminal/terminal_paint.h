// How the real terminal is brought from what it shows to what it should
// show, with the terminal's own strings (terminfo): only the cells that
// differ, the cursor moved by the cheapest way the terminal offers, runs
// of blanks erased where the terminal erases in colour, and the colours
// and attributes kept from one update to the next instead of reset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal_look.h"

namespace quill {

// A glyph as the terminal is sent it: the bytes of one UTF-8 character, or
// one byte of the terminal's own set (ASCII, a line-drawing letter),
// packed first byte lowest.
using GlyphBytes = std::uint32_t;
// Of at most four bytes, none of them 0.
GlyphBytes PackGlyph(std::string_view bytes);

// One cell of the terminal.
struct TermCell {
    GlyphBytes Glyph = ' ';
    Pen Look;
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

// Whether the two show alike: the same, or blanks whose differences do
// not show.
bool LooksAlike(const TermCell& a, const TermCell& b);

// The strings and flags of a terminal, read once. The parameterised ones
// stay templates; an empty one is missing.
struct TerminalStrings {
    std::string Clear, EraseLine, Reset, DefaultColours, CarriageReturn;
    std::string Left1, Right1, Up1, Down1;
    std::string Bold, Underline, Reverse, Blink, LineDrawingOn, LineDrawingOff;
    std::string AutoMarginsOff, AutoMarginsOn;
    std::string SaveCursor, RestoreCursor;  // sc, rc: the place, the colours and the set
    std::string Address;  // cup
    std::string Column;   // hpa
    std::string Row;      // vpa
    std::string Right;    // cuf
    std::string Left;     // cub
    std::string Up;       // cuu
    std::string Down;     // cud
    std::string EraseChars, Foreground, Background;
    bool ErasesInColour = false;      // bce
    bool AutoMargins = false;         // am
    bool WrapsLate = false;           // xenl: the last column does not wrap at once
    bool MovesInAttributes = false;   // msgr
};

// Of the terminal set up now: curses's, or a description loaded.
TerminalStrings ReadTerminalStrings();

// A terminal's description loaded by its name, without a terminal to
// draw on: what the tests paint for.
class TerminalDescription {
public:
    explicit TerminalDescription(const char* type);
    ~TerminalDescription();
    TerminalDescription(const TerminalDescription&) = delete;
    TerminalDescription& operator=(const TerminalDescription&) = delete;
    bool Loaded() const { return Description != nullptr; }

private:
    void* Description = nullptr;
};

// A string capability of that terminal; null where it has none.
const char* Capability(const char* name);
// A capability as the bytes to send, padding resolved.
std::string Expand(const char* capability);
// A parameterised capability with its parameters, as bytes; empty when
// the terminal has none.
std::string Expand(const std::string& capability, int first, int second = 0);

// The terminal's line modes must send a line feed as it is (no ONLCR): the
// painter takes it for a step straight down, as most terminals' cud1 is.
class TerminalPainter {
public:
    void SetUp(const TerminalStrings& strings);
    // A new size; the next Paint draws everything anew.
    void Resize(int rows, int columns);
    // The terminal shows something unknown (after a resume): the same.
    void Forget();
    int Rows() const { return RowCount; }
    int Columns() const { return ColumnCount; }

    // Appends the bytes that make the terminal show want (Rows x Columns,
    // row after row); the cursor is left where the drawing ends, or at end
    // (row, column, from 0) when given. Only the rows marked may differ
    // from the last want, unless the terminal is to be drawn anew. A drawing
    // that goes away from end and back (a key's echo, then the position on
    // the frame line) saves the cursor there and restores it, where the
    // terminal can and that is the shorter way back.
    void Paint(const std::vector<TermCell>& want, const std::vector<bool>& rows, std::string& out,
               std::optional<std::pair<int, int>> end = std::nullopt);
    // Appends the bytes that move the cursor there (from 0).
    void MoveTo(int row, int column, std::string& out);

private:
    int At(int row, int column) const { return row * ColumnCount + column; }
    bool Erasable(const TermCell& cell) const;
    void ClearAll(const std::vector<TermCell>& want, std::string& out);
    int EraseRun(const std::vector<TermCell>& want, int row, int column, std::string& out);
    TermCell InCurrentPen(const TermCell& cell) const;
    void Put(const TermCell& cell, std::string& out);
    static void AppendGlyph(GlyphBytes glyph, std::string& out);
    void SetPen(const Pen& pen, std::string& out);
    std::string Horizontal(int row, int from, int to) const;
    std::string Vertical(int from, int to) const;

    TerminalStrings Strings;
    int RowCount = 0, ColumnCount = 0;

    // What the terminal shows, once Known.
    std::vector<TermCell> Shown;
    bool Known = false;
    Pen Current;
    bool PenKnown = false;
    int CursorRow = 0, CursorColumn = 0;
    bool CursorKnown = false;
    // While a Paint with an end runs: that end, and the pen when the cursor
    // was saved there.
    std::optional<std::pair<int, int>> Ending;
    bool Saved = false;
    Pen SavedPen;
    bool SavedPenKnown = false;
};

}  // namespace quill
