/*
 * Draws a framed table over the console's screen, places its columns and keeps its rows up to
 * date. A screen lays out first with LayOutRows, which measures the console and forgets what was
 * drawn; ShowTableRows then needs that frame. Keys and the mouse just change Current and Top in
 * TableRows, even past the table's ends, and the next ShowTableRows clamps both before drawing.
 * WholeWindow brackets all this: made before the first drawing, and asked at the end to give the
 * old screen back.
 */
#include "monitor/table_screen.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "monitor/main_screen.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

// The main screen's colours: black and white frame lines on light grey, the
// title red, the labels light blue.
constexpr Attr FrameAttr = MakeAttr(Black, LightGray);
constexpr Attr FrameRightAttr = MakeAttr(White, LightGray);
constexpr Attr FrameCornerAttr = MakeAttr(DarkGray, LightGray);
constexpr Attr TitleAttr = MakeAttr(Red, LightGray);
constexpr Attr HeadingAttr = MakeAttr(LightBlue, LightGray);

// The rows besides the table's: the frame's top, title, rule, headings and
// double rule above it; its double rule, notice row and bottom, and the key
// line below.
constexpr int RowsAbove = 5, RowsBelow = 4;

// A row of the frame: its first, middle and last cells.
struct FrameRow {
    std::uint8_t Left, Middle, Right;
};
constexpr FrameRow Top{0xDA, 0xC4, 0xBF}, Blank{0xB3, ' ', 0xB3}, Rule{0xC3, 0xC4, 0xB4},
    DoubleRule{0xC6, 0xCD, 0xB5};

// The left cell and the middle go out in one write from column 1 to frame.Right, the right cell
// apart because its colour differs. At 80 columns that is 1 to 79, then 80.
void DrawRow(const TableFrame& frame, int row, const FrameRow& cells) {
    const int inside = frame.Right - frame.Left + 1;
    PutText(Text(1, cells.Left) + FillText(inside, cells.Middle), row, 1, FrameAttr);
    PutText(Text(1, cells.Right), row, frame.Size.Columns, FrameRightAttr);
}

}  // namespace

// At 80 x 25 this gives 16 table rows on 6 to 21, the double rule on 22, notices on 23, the
// frame's bottom on 24 and the key line on 25.
TableFrame LayTableFrame(ScreenSize size) {
    TableFrame frame;
    frame.Size = size;
    frame.RowCount = size.Rows - RowsAbove - RowsBelow;
    frame.NoticeRow = size.Rows - 2;
    frame.KeyLineRow = size.Rows;
    frame.Right = size.Columns - 1;
    return frame;
}

void DrawTableFrame(const TableFrame& frame, const Text& title) {
    const struct {
        int Row;
        const FrameRow& Cells;
    } rows[] = {{1, Top},
                {frame.TitleRow, Blank},
                {frame.TitleRow + 1, Rule},
                {frame.HeadingRow, Blank},
                {frame.FirstRow - 1, DoubleRule},
                {frame.NoticeRow - 1, DoubleRule},
                {frame.NoticeRow, Blank}};
    for (const auto& row : rows) DrawRow(frame, row.Row, row.Cells);
    for (int row = frame.FirstRow; row < frame.FirstRow + frame.RowCount; ++row) DrawRow(frame, row, Blank);
    const int bottom = frame.NoticeRow + 1, inside = frame.Right - frame.Left + 1;
    // The bottom is not a FrameRow: its left corner has a colour of its own, and the rest of the
    // line takes the right edge's.
    PutText(Text(1, 0xC0), bottom, 1, FrameCornerAttr);
    PutText(FillText(inside, 0xC4) + Text(1, 0xD9), bottom, frame.Left, FrameRightAttr);
    PutText(title, frame.TitleRow, frame.Left + (inside - static_cast<int>(title.size())) / 2, TitleAttr);
}

// Needs at least one column, since the largest turn is read through max_element's result.
std::vector<PlacedColumn> PlaceColumns(std::span<const TableColumn> columns, const TableFrame& frame) {
    std::vector<PlacedColumn> placed;
    int used = 0;
    for (const TableColumn& column : columns) {
        placed.push_back({0, column.Width});
        used += column.Gap + column.Width;
    }
    // Columns wider together than the frame leave 0 here, not a negative room: they keep their
    // widths and run past the right end.
    int extra = std::max(0, frame.Right - frame.Left + 1 - used);
    const int last_turn = std::max_element(columns.begin(), columns.end(), [](const TableColumn& a, const TableColumn& b) {
                              return a.Grows < b.Grows;
                          })->Grows;
    for (int turn = 1; turn <= last_turn && extra > 0; ++turn)
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].Grows != turn) continue;
            // Within one turn the columns further left take their fill first. With 20 to spare, a
            // column of 10 with Most 25 takes 15 and the next in turn gets at most 5. A Most below
            // Width adds nothing.
            const int more = std::min(extra, std::max(0, columns[i].Most - placed[i].Width));
            placed[i].Width += more;
            extra -= more;
        }
    int left = frame.Left;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        left += columns[i].Gap;
        placed[i].Left = left;
        left += placed[i].Width;
    }
    return placed;
}

void DrawHeadings(std::span<const TableColumn> columns, const std::vector<PlacedColumn>& placed,
                  const TableFrame& frame) {
    const int inside = frame.Right - frame.Left + 1;
    Text headings = FillText(inside, ' ');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int width = static_cast<int>(std::string_view(columns[i].Heading).size());
        // A heading of 5 over a right-laid column of 3 at 10 starts at 8, so both end on 12.
        const int left = columns[i].ToTheRight ? placed[i].Left + placed[i].Width - width : placed[i].Left;
        headings = Overlay(columns[i].Heading, headings, left - frame.Left + 1);
    }
    PutText(headings, frame.HeadingRow, frame.Left, HeadingAttr);
}

// The cut keeps the value's beginning. A left-laid value comes back unpadded, so it may be shorter
// than the column; a right-laid one always fills it.
Text FitToColumn(const TableColumn& column, const PlacedColumn& placed, const Text& value) {
    Text cut = value.Sub(0, static_cast<std::size_t>(placed.Width));
    if (!column.ToTheRight) return cut;
    return FillText(placed.Width - static_cast<int>(cut.size()), ' ') + cut;
}

Text KeyLineOf(const std::vector<KeyLineItem>& items, int width) {
    std::vector<bool> shown(items.size(), true);
    auto length = [&] {
        // A total of 0 marks the first item shown, which has one blank before it instead of two:
        // texts of 7, 7 and 6 need 8 + 9 + 8 = 25.
        int total = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (shown[i]) total += (total == 0 ? 1 : 2) + static_cast<int>(items[i].Text.size());
        return total;
    };
    // The least important item shown goes, the later of two alike first.
    while (length() > width) {
        std::size_t least = items.size();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (shown[i] && (least == items.size() || items[i].Priority >= items[least].Priority)) least = i;
        // Nothing is left to drop; without this a negative width would loop forever.
        if (least == items.size()) break;
        shown[least] = false;
    }
    Text line;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (shown[i]) line += Text(line.empty() ? " " : "  ") + Text(items[i].Text);
    return PadRight(line, width);
}

// The lines a notch of the wheel scrolls, as most programs.
constexpr int WheelRows = 3;

// Current and Top are kept, so the highlight survives a change of size. Emptying Drawn makes the
// next showing draw every row, as a blank canvas needs.
void LayOutRows(TableRows& rows, std::span<const TableColumn> columns) {
    rows.Frame = LayTableFrame(ConsoleSize());
    rows.Placed = PlaceColumns(columns, rows.Frame);
    rows.Drawn.assign(static_cast<std::size_t>(rows.Frame.RowCount), std::nullopt);
}

// Current goes first because Top's bounds come from it. With 100 rows, 16 shown and Current 50, a
// Top of 10 becomes 35. The last step pulls Top back to 84 at most, so no blank rows show while
// the table could fill them; an empty table ends with both at 0.
void ClampRows(TableRows& rows, int count) {
    const int shown = rows.Frame.RowCount;
    rows.Current = std::clamp(rows.Current, 0, std::max(0, count - 1));
    rows.Top = std::clamp(rows.Top, std::max(0, rows.Current - shown + 1), rows.Current);
    rows.Top = std::min(rows.Top, std::max(0, count - shown));
}

namespace {

// Writes each run of cells of one colour in a single call, and leaves TextAttr at the last run's
// colour. The image must hold a char and a colour for every column inside the frame.
void Draw(const TableRows& rows, const RowImage& image, int row) {
    const int inside = rows.Frame.Right - rows.Frame.Left + 1;
    for (int from = 0; from < inside;) {
        int to = from;
        while (to < inside && image.Attrs[static_cast<std::size_t>(to)] == image.Attrs[static_cast<std::size_t>(from)])
            ++to;
        TextAttr = image.Attrs[static_cast<std::size_t>(from)];
        GotoXY(rows.Frame.Left + from, row);
        WriteGlyphs(std::string_view(reinterpret_cast<const char*>(image.Chars.data() + from),
                                     static_cast<std::size_t>(to - from)));
        from = to;
    }
}

}  // namespace

void ShowTableRows(TableRows& rows, int count, const std::function<void(int index, RowImage& image)>& make) {
    ClampRows(rows, count);
    for (int r = 0; r < rows.Frame.RowCount; ++r) {
        // The same Image is handed over for each row and still holds the previous one, so make has
        // to set all of it, also for an index at or past count.
        make(rows.Top + r, rows.Image);
        // Drawn goes by the screen's row, not the table's: after a scroll a row is compared with
        // what now stands in its place.
        std::optional<RowImage>& drawn = rows.Drawn[static_cast<std::size_t>(r)];
        if (drawn && *drawn == rows.Image) continue;
        Draw(rows, rows.Image, rows.Frame.FirstRow + r);
        drawn = rows.Image;
    }
}

void MoveHighlight(TableRows& rows, int by) { rows.Current += by; }

// With Top 10 and Current 12, three rows down give 13 and 15, so the highlight keeps its place on
// the screen until the clamp stops it at an end.
void ScrollRows(TableRows& rows, int by) {
    rows.Current += by;
    rows.Top += by;
}

bool TakeMouseOnRows(TableRows& rows, const MouseEvent& mouse, int count) {
    using Action = MouseEvent::Action;
    // The wheel counts wherever the pointer is.
    if (mouse.What == Action::WheelUp || mouse.What == Action::WheelDown) {
        ScrollRows(rows, mouse.What == Action::WheelUp ? -WheelRows : WheelRows);
        return false;
    }
    const int row = mouse.Row - rows.Frame.FirstRow;
    if (mouse.What != Action::Press || mouse.Button != 1 || row < 0 || row >= rows.Frame.RowCount ||
        mouse.Column < rows.Frame.Left || mouse.Column > rows.Frame.Right || rows.Top + row >= count)
        return false;
    // A single click also moves the highlight but returns false, so the caller has to show the
    // rows again whatever the result.
    rows.Current = rows.Top + row;
    return mouse.Clicks == 2;
}

// Uses Top as the last showing clamped it. Rows giving 61000, none and 4000 with most_ms 30000
// yield 4000. The limit is applied before the narrowing to int, so most_ms itself must fit one.
int SoonestInSight(const TableRows& rows, int count,
                   const std::function<std::optional<std::int64_t>(int index)>& until, std::int64_t most_ms) {
    std::optional<std::int64_t> soonest;
    for (int index = rows.Top; index < std::min(count, rows.Top + rows.Frame.RowCount); ++index)
        if (std::optional<std::int64_t> at = until(index)) soonest = std::min(soonest.value_or(*at), *at);
    return soonest ? static_cast<int>(std::min(*soonest, most_ms)) : -1;
}

// The members are set before the body runs, so the screen is saved and the old fit noted while
// that fit is still in force.
WholeWindow::WholeWindow() : saved_(SaveScreen(under_)), before_(GetScreenFit()) {
    SetScreenFit(ScreenFit::Display);
}

WholeWindow::~WholeWindow() { SetScreenFit(before_); }

void WholeWindow::GiveBack() {
    // The fit goes back first, so that the screen is restored or drawn under the fit it had when
    // saved.
    SetScreenFit(before_);
    if (saved_) {
        RestoreScreen(under_);
    } else if (before_ == ScreenFit::Pc) {
        TextAttr = NormalAttr;
        DrawMainScreen();
    }
}

}  // namespace quill
