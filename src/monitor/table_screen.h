// A screen of the monitor that lists a table over the whole window, in the
// main screen's style: the overview's and the history's. The main screen's
// frame stretched over the console's screen (a canvas as large as the
// terminal, console.h), a title, a row of headings, the table's rows, a
// notice row and a key line under the frame. At 80 x 25 it is the
// overview's screen as it always was; a larger screen shows more rows, and
// the columns widen one after another in their stated order, each up to
// its most, what is left blank at the right end.
//
// A screen uses it so:
//   WholeWindow window;                         // the whole window
//   TableFrame frame = LayTableFrame(ConsoleSize());
//   std::vector<PlacedColumn> at = PlaceColumns(MyColumns, frame);
//   DrawTableFrame(frame, ScreenTitle);
//   DrawHeadings(MyColumns, at, frame);
//   ... a row r of the table on frame.FirstRow + r, each value through
//   FitToColumn(MyColumns[i], at[i], value) at at[i].Left;
//   PutText(KeyLineOf(MyKeyLine, frame.Size.Columns), frame.KeyLineRow, 1, StatusAttr);
// and lays out anew (the canvas blank) whenever ConsoleSize() is no longer
// frame.Size: a wait for a key ends with WaitResult::Resized then; at its
// end window.GiveBack().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/types.h"
#include "console/backend.h"
#include "console/console.h"
#include "draw/draw.h"

namespace quill {

// The rows and columns of the screen, from 1.
struct TableFrame {
    ScreenSize Size;
    int TitleRow = 2, HeadingRow = 4, FirstRow = 6;
    int RowCount = 0;  // rows of the table
    int NoticeRow = 0, KeyLineRow = 0;
    int Left = 2, Right = 0;  // the columns inside the frame
};
TableFrame LayTableFrame(ScreenSize size);

// The frame and the title in the middle of its row.
void DrawTableFrame(const TableFrame& frame, const Text& title);

// A column of the table: its room at 80 columns and the blanks before it;
// its turn to widen (0: it keeps its room) and the most it takes.
struct TableColumn {
    int Gap;
    int Width;
    int Grows;
    int Most;
    bool ToTheRight;  // numbers
    const char* Heading;
};

// The forms of a screen's columns, each of which holds its Form.
template <typename Column, std::size_t N>
std::vector<TableColumn> FormsOf(const Column (&columns)[N]) {
    std::vector<TableColumn> forms;
    for (const Column& column : columns) forms.push_back(column.Form);
    return forms;
}

struct PlacedColumn {
    int Left, Width;
};
// Where each column stands inside the frame: side by side from its left
// end, the room past the 80 columns' given to the columns that widen, in
// their turn.
std::vector<PlacedColumn> PlaceColumns(std::span<const TableColumn> columns, const TableFrame& frame);

// The headings' row, in the main screen's label colour. A heading over
// numbers ends where they end, reaching into the gap before them when it
// is the wider.
void DrawHeadings(std::span<const TableColumn> columns, const std::vector<PlacedColumn>& placed,
                  const TableFrame& frame);

// A value cut at its column's room, or laid to its right end.
Text FitToColumn(const TableColumn& column, const PlacedColumn& placed, const Text& value);

// One row inside the frame as it is to look.
struct RowImage {
    std::vector<std::uint8_t> Chars;
    std::vector<Attr> Attrs;
    friend bool operator==(const RowImage&, const RowImage&) = default;
};

// The rows of a table on its screen: the one highlighted, the one on top,
// and what each row was drawn as, so that a row is drawn again only when
// it is to look otherwise.
struct TableRows {
    int Current = 0;  // the row highlighted, from 0
    int Top = 0;      // the row on the first of the screen's
    TableFrame Frame;
    std::vector<PlacedColumn> Placed;
    std::vector<std::optional<RowImage>> Drawn;
    RowImage Image;  // the row being made
};
// Laid out for the console's size; no row drawn yet.
void LayOutRows(TableRows& rows, std::span<const TableColumn> columns);
// The highlight on one of count rows and in sight; the screen's rows
// filled as far as the table goes.
void ClampRows(TableRows& rows, int count);
// Draws the rows in sight that are to look otherwise; make gives the image
// of a row of the table (or of none past its end) in a RowImage of the
// frame's inside. The texts come from files: every byte is drawn as its
// glyph.
void ShowTableRows(TableRows& rows, int count, const std::function<void(int index, RowImage& image)>& make);
// The soonest of the times the rows in sight give (the milliseconds
// until one is to look otherwise), at most most_ms; -1 when none gives one.
int SoonestInSight(const TableRows& rows, int count,
                   const std::function<std::optional<std::int64_t>(int index)>& until, std::int64_t most_ms);
// Moves the highlight by rows, or the highlight and the rows in sight
// together (a page, the wheel).
void MoveHighlight(TableRows& rows, int by);
void ScrollRows(TableRows& rows, int by);
// The keys that move the highlight, the same on every table screen, for a
// screen that holds its rows as Rows. The last row is wherever the next
// showing of the rows clamps the highlight to.
template <typename Screen>
void RowUp(Screen& screen) { MoveHighlight(screen.Rows, -1); }
template <typename Screen>
void RowDown(Screen& screen) { MoveHighlight(screen.Rows, 1); }
// The highlight and the rows shown move together: it stays on its row.
template <typename Screen>
void PageUp(Screen& screen) { ScrollRows(screen.Rows, -screen.Rows.Frame.RowCount); }
template <typename Screen>
void PageDown(Screen& screen) { ScrollRows(screen.Rows, screen.Rows.Frame.RowCount); }
template <typename Screen>
void FirstRow(Screen& screen) { screen.Rows.Current = 0; }
template <typename Screen>
void LastRow(Screen& screen) { screen.Rows.Current = std::numeric_limits<int>::max(); }

// A mouse event over the table: the wheel scrolls, a press of the left
// button on a row highlights it. True for a double click on a row: the
// screen acts on it as on Enter.
bool TakeMouseOnRows(TableRows& rows, const MouseEvent& mouse, int count);

// A table screen's hold on the whole window while it lives: the screen
// under it saved and the window's fit set to the display. GiveBack puts
// the fit and the screen back as they were (the browser drawn anew where
// the screen could not be saved); a halt only puts the fit back and leaves
// the screen to the exit routines.
class WholeWindow {
public:
    WholeWindow();
    ~WholeWindow();
    WholeWindow(const WholeWindow&) = delete;
    WholeWindow& operator=(const WholeWindow&) = delete;
    void GiveBack();

private:
    SavedScreen under_;
    bool saved_;
    ScreenFit before_;
};

// One item of the key line: its text ("S: Send") and how much it matters,
// 1 the most.
struct KeyLineItem {
    std::string Text;
    int Priority;
};
// The items that fit the width, in their order, "  " between them and one
// blank before the first; where they do not all fit, the least important
// go first. Padded with blanks to the width.
Text KeyLineOf(const std::vector<KeyLineItem>& items, int width);

}  // namespace quill
