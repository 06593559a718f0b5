#include "monitor/node_panel.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"

namespace quill {

namespace {

// Values stand from column 30 up to the frame at column 70; each line is
// blanked to the frame first, so a shorter value leaves nothing of a longer
// one, and a value is cut at the frame so it never draws over it.
constexpr int ValueColumn = 30;
constexpr int FrameColumn = 70;
constexpr int ValueRoom = FrameColumn - ValueColumn;

// Three cells after "Node:" hold any node number.
constexpr int NodeNumberColumn = 18, NodeNumberRow = 6;
const char* const NodeNumberBlank = "   ";

// The waiting notice blanks rows 8 to 14 between the divider at column 24
// and the frame, and stands on row 10.
constexpr int WaitingLeft = 25, WaitingTop = 8, WaitingBottom = 15;
constexpr int WaitingColumn = 33, WaitingRow = 10;

Text Number(unsigned value) { return Text(std::to_string(value)); }

struct ValueLine {
    int Row;
    Text (*Value)(const NodeRecord&);
};

constexpr ValueLine CallerLines[] = {
    {8, [](const NodeRecord& r) { return r.Name; }},
    {9, [](const NodeRecord& r) { return r.Handle; }},
    {10, [](const NodeRecord& r) { return Number(r.Baud) + " bps"; }},
    {11, [](const NodeRecord& r) { return r.Location; }},
    {12, [](const NodeRecord& r) { return Number(r.Calls); }},
    {13, StatusTextOf},
    {14, [](const NodeRecord& r) { return Text(ChatFlagSet(r) ? "Yes" : "No"); }},
};

void ShowNodeNumber(std::uint8_t node_index) {
    SetTextColor(LightGreen);
    SetTextBackground(LightGray);
    // Blanking the cells keeps "9" from showing as "90" after node 10.
    GotoXY(NodeNumberColumn, NodeNumberRow);
    WriteText(NodeNumberBlank);
    GotoXY(NodeNumberColumn, NodeNumberRow);
    WriteNumber(node_index + 1u);
}

}  // namespace

void ShowNodeRecord(const NodeRecord& record, std::uint8_t node_index) {
    ShowNodeNumber(node_index);
    if (!Online(record)) {
        WaitingPanel();
        return;
    }
    SetTextColor(Black);
    for (const ValueLine& line : CallerLines) {
        GotoXY(ValueColumn, line.Row);
        WriteText(std::string(ValueRoom, ' '));
        GotoXY(ValueColumn, line.Row);
        WriteGlyphs(line.Value(record).Sub(0, ValueRoom));
    }
}

namespace {

// The value area blanked, and words between stars where a caller's speed
// would stand.
void PanelNotice(const char* words) {
    ClearBox(WaitingLeft, WaitingTop, FrameColumn, WaitingBottom, LightGray);
    GotoXY(WaitingColumn, WaitingRow);
    SetTextColor(LightRed);
    WriteText("** ");
    SetTextColor(Red);
    WriteText(words);
    SetTextColor(LightRed);
    WriteText(" **");
}

}  // namespace

void WaitingPanel() { PanelNotice("Waiting For Call"); }

void ShowNodeNotInFile(std::uint8_t node_index) {
    ShowNodeNumber(node_index);
    PanelNotice("Not In USERON.BBS");
}

void ClearBox(int left, int top, int right, int bottom, int background) {
    SetTextBackground(background);
    if (right <= left) return;
    for (int row = top; row < bottom; ++row) {
        GotoXY(left, row);
        WriteText(std::string(static_cast<std::size_t>(right - left), ' '));
    }
}

}  // namespace quill
