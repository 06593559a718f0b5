#include "monitor/overview.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "common/key_actions.h"
#include "common/keys.h"
#include "console/console.h"
#include "editor/edit_window.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "screen/display.h"
#include "screen/draw.h"
#include "screen/key_reading.h"
#include "screen/text_helpers.h"

namespace quill {

namespace {

namespace At = OverviewLayout;

constexpr int Inside = At::Right - At::Left + 1;

// The main screen's colours: black and white frame lines on light grey, the
// title red, the labels light blue, the values black.
constexpr Attr FrameAttr = MakeAttr(Black, LightGray);
constexpr Attr FrameRightAttr = MakeAttr(White, LightGray);
constexpr Attr FrameCornerAttr = MakeAttr(DarkGray, LightGray);
constexpr Attr TitleAttr = MakeAttr(Red, LightGray);
constexpr Attr HeadingAttr = MakeAttr(LightBlue, LightGray);

// What a cell of a node's row shows, and its attribute on a plain row and
// on the highlighted one. A chat request stands out on both; a monochrome
// display shows the rows in reverse, the highlight in normal video and a
// chat request in bold on either.
enum class Look : std::uint8_t { Plain, Waiting, Chat, Message };
struct LookAttrs {
    Attr Plain, Highlighted;
};
constexpr Attr HighlightAttr = MakeAttr(LightGray, Blue);
constexpr LookAttrs Looks[] = {
    {MakeAttr(Black, LightGray), HighlightAttr},          // Plain
    {MakeAttr(Red, LightGray), HighlightAttr},            // Waiting
    {MakeAttr(Yellow, Red), MakeAttr(Yellow, Red)},       // Chat
    {MakeAttr(Blue, LightGray), HighlightAttr},           // Message
};
Attr AttrOf(Look look, bool highlighted) {
    const LookAttrs& attrs = Looks[static_cast<int>(look)];
    return highlighted ? attrs.Highlighted : attrs.Plain;
}

constexpr std::uint8_t MarkGlyph = 0xFB;  // √

struct RowFacts {
    const NodeState& Node;
    int Number;
    bool Marked;
    std::int64_t Now;
};

struct Cell {
    Text Value;
    Look Shown = Look::Plain;
    int Room = 0;  // cells it may take; 0: its column's width
};

Text Number(unsigned value) { return Text(std::to_string(value)); }

// Only a caller's values: an idle node's record keeps what the BBS left.
Text IfOnline(const RowFacts& row, Text value) { return Online(row.Node.Record) ? value : Text(); }

// A read message's "read" stays this long.
constexpr std::int64_t ReadShownMs = 60'000;

// The node's message: "read" for a while after it was read, "wait 4m"
// while one this program's history knows waits, "Msg" for another's.
Cell MessageCell(const NodeState& node, std::int64_t now) {
    if (node.ReadAt && now - *node.ReadAt < ReadShownMs) return {"read", Look::Message};
    if (!node.MessageWaiting) return {};
    if (node.SentAt) return {"wait " + DurationText(now - *node.SentAt), Look::Message};
    return {"Msg", Look::Message};
}

// Milliseconds until the node's message cell shows another text; none
// while it cannot.
std::optional<std::int64_t> UntilMessageChanges(const NodeState& node, std::int64_t now) {
    if (node.ReadAt && now - *node.ReadAt < ReadShownMs) return *node.ReadAt + ReadShownMs - now;
    if (node.MessageWaiting && node.SentAt) return UntilDurationChanges(now - *node.SentAt);
    return std::nullopt;
}

struct Column {
    int Left, Width;
    bool ToTheRight;  // numbers
    const char* Heading;
    Cell (*Value)(const RowFacts&);
};

constexpr Column Columns[] = {
    {2, 1, false, "", [](const RowFacts& r) { return Cell{r.Marked ? Text(1, MarkGlyph) : Text()}; }},
    {3, 3, true, "Node", [](const RowFacts& r) { return Cell{Number(static_cast<unsigned>(r.Number))}; }},
    // An idle node has no status: its notice runs on over that column.
    {7, 15, false, "Name",
     [](const RowFacts& r) {
         if (!Online(r.Node.Record)) return Cell{"waiting for a call", Look::Waiting, 38};
         return Cell{r.Node.Record.Name};
     }},
    {23, 22, false, "Status", [](const RowFacts& r) { return Cell{IfOnline(r, StatusTextOf(r.Node.Record))}; }},
    {46, 8, false, "Location", [](const RowFacts& r) { return Cell{IfOnline(r, r.Node.Record.Location)}; }},
    {55, 5, true, "Baud", [](const RowFacts& r) { return Cell{IfOnline(r, Number(r.Node.Record.Baud))}; }},
    {61, 4, false, "Chat",
     [](const RowFacts& r) { return AsksForChat(r.Node.Record) ? Cell{"Chat", Look::Chat} : Cell{}; }},
    {66, 8, false, "Msg", [](const RowFacts& r) { return MessageCell(r.Node, r.Now); }},
    {75, 5, true, "Since", [](const RowFacts& r) { return Cell{SinceText(r.Node, r.Now)}; }},
};

// A text cut at its room, or laid to its column's right end.
Text Fitted(const Column& column, const Cell& cell) {
    Text cut = cell.Value.Sub(0, static_cast<std::size_t>(cell.Room > 0 ? cell.Room : column.Width));
    if (!column.ToTheRight) return cut;
    return FillText(column.Width - static_cast<int>(cut.size()), ' ') + cut;
}

// One row inside the frame as it is to look.
struct RowImage {
    std::array<std::uint8_t, Inside> Chars;
    std::array<Attr, Inside> Attrs;
};

struct Overview {
    Overview(StatusWatch& status, EditorState& editor) : Status(status), Editor(editor) {}
    StatusWatch& Status;
    EditorState& Editor;
    int Current = 0;  // the highlighted record
    int Top = 0;      // the record on the first row
    std::set<int> Marked;  // nodes, from 1
    std::optional<std::uint8_t> Chosen;
    bool Done = false;
    // What each row was drawn as: a row is drawn again only when it is to
    // look otherwise.
    std::array<std::optional<RowImage>, At::Rows> Drawn;
};

const std::vector<NodeState>& Nodes(const Overview& o) { return o.Status.Board.Nodes().Nodes; }
int Count(const Overview& o) { return static_cast<int>(Nodes(o).size()); }

// The highlight stays on a record and in sight; the rows stay filled as
// far as the records go; a node gone from the file is marked no longer.
void Clamp(Overview& o) {
    const int count = Count(o);
    o.Marked.erase(o.Marked.upper_bound(count), o.Marked.end());
    o.Current = std::clamp(o.Current, 0, std::max(0, count - 1));
    o.Top = std::clamp(o.Top, std::max(0, o.Current - At::Rows + 1), o.Current);
    o.Top = std::min(o.Top, std::max(0, count - At::Rows));
}

RowImage ImageOf(const Overview& o, int index, std::int64_t now) {
    const bool highlighted = index == o.Current;
    RowImage image;
    image.Chars.fill(' ');
    image.Attrs.fill(AttrOf(Look::Plain, highlighted));
    if (index >= Count(o)) {
        image.Attrs.fill(AttrOf(Look::Plain, false));
        return image;
    }
    const int number = index + 1;
    const RowFacts facts{Nodes(o)[static_cast<std::size_t>(index)], number, o.Marked.count(number) > 0,
                         now};
    for (const Column& column : Columns) {
        const Cell cell = column.Value(facts);
        const Text shown = Fitted(column, cell);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(column.Left - At::Left) + i;
            image.Chars[at] = shown[i];
            image.Attrs[at] = AttrOf(cell.Shown, highlighted);
        }
    }
    return image;
}

// The texts come from the file: every byte is drawn as its glyph.
void Draw(const RowImage& image, int row) {
    for (int from = 0; from < Inside;) {
        int to = from;
        while (to < Inside && image.Attrs[to] == image.Attrs[from]) ++to;
        TextAttr = image.Attrs[from];
        GotoXY(At::Left + from, row);
        WriteGlyphs(std::string_view(reinterpret_cast<const char*>(image.Chars.data() + from),
                                     static_cast<std::size_t>(to - from)));
        from = to;
    }
}

// Only the rows that are to look otherwise than they were drawn are drawn
// again: a change of one node draws its row alone.
void ShowRows(Overview& o) {
    Clamp(o);
    const std::int64_t now = NowMs();
    for (int r = 0; r < At::Rows; ++r) {
        RowImage image = ImageOf(o, o.Top + r, now);
        std::optional<RowImage>& drawn = o.Drawn[static_cast<std::size_t>(r)];
        if (drawn && drawn->Chars == image.Chars && drawn->Attrs == image.Attrs) continue;
        Draw(image, At::FirstRow + r);
        drawn = image;
    }
}

// How long until a row in sight shows another "since" or message time;
// -1 for never.
int SinceMs(const Overview& o) {
    std::optional<std::int64_t> soonest;
    const std::int64_t now = NowMs();
    for (int index = o.Top; index < std::min(Count(o), o.Top + At::Rows); ++index) {
        const NodeState& node = Nodes(o)[static_cast<std::size_t>(index)];
        for (std::optional<std::int64_t> until : {UntilSinceChanges(node, now), UntilMessageChanges(node, now)})
            if (until) soonest = std::min(soonest.value_or(*until), *until);
    }
    if (!soonest) return -1;
    return static_cast<int>(std::min<std::int64_t>(*soonest, 24LL * 3600 * 1000));
}

// Which nodes A writes to: the marked ones, else every one with a caller.
std::vector<int> SendTargets(const Overview& o) {
    if (!o.Marked.empty()) return {o.Marked.begin(), o.Marked.end()};
    std::vector<int> online;
    for (int index = 0; index < Count(o); ++index)
        if (Online(Nodes(o)[static_cast<std::size_t>(index)].Record)) online.push_back(index + 1);
    return online;
}

void ShowKeyHelp(const Overview& o) {
    const Text all = o.Marked.empty() ? Text("all callers") : Number(static_cast<unsigned>(o.Marked.size())) + " marked";
    const Text help = Text(" \x18\x19: Move  Enter: Panel  S: Send  Space: Mark  A: Send to ") + all + "  Esc: Back";
    PutText(Overlay(help, FillText(ScreenCols, ' '), 1), At::KeyHelpRow, 1, StatusAttr);
}

// The frame of the main screen stretched over the whole screen: rows with
// their first, middle and last cells.
struct FrameRow {
    int First, Last;
    std::uint8_t Left, Middle, Right;
};
constexpr FrameRow FrameRows[] = {
    {1, 1, 0xDA, 0xC4, 0xBF},
    {2, 2, 0xB3, ' ', 0xB3},
    {3, 3, 0xC3, 0xC4, 0xB4},
    {4, 4, 0xB3, ' ', 0xB3},
    {5, 5, 0xC6, 0xCD, 0xB5},
    {At::FirstRow, At::FirstRow + At::Rows - 1, 0xB3, ' ', 0xB3},
    {22, 22, 0xC6, 0xCD, 0xB5},
    {At::NoticeRow, At::NoticeRow, 0xB3, ' ', 0xB3},
};
constexpr int BottomRow = 24;

void DrawScreen(const Overview& o) {
    for (const FrameRow& frame : FrameRows)
        for (int row = frame.First; row <= frame.Last; ++row) {
            PutText(Text(1, frame.Left) + FillText(Inside, frame.Middle), row, 1, FrameAttr);
            PutText(Text(1, frame.Right), row, ScreenCols, FrameRightAttr);
        }
    PutText(Text(1, 0xC0), BottomRow, 1, FrameCornerAttr);
    PutText(FillText(Inside, 0xC4) + Text(1, 0xD9), BottomRow, 2, FrameRightAttr);
    const Text title = "QUILLOMATIC ver 2.0";
    PutText(title, At::TitleRow, At::Left + (Inside - static_cast<int>(title.size())) / 2, TitleAttr);
    // A heading over numbers ends where they end, reaching into the gap
    // before them when it is the wider.
    Text headings = FillText(Inside, ' ');
    for (const Column& column : Columns) {
        const int width = static_cast<int>(std::string_view(column.Heading).size());
        const int left = column.ToTheRight ? column.Left + column.Width - width : column.Left;
        headings = Overlay(column.Heading, headings, left - At::Left + 1);
    }
    PutText(headings, At::HeadingRow, At::Left, HeadingAttr);
    DrawNoticeRow(o.Status, At::NoticeRow, At::Left, At::Right);
    ShowKeyHelp(o);
}

// Waits for a key, and meanwhile shows each change of the file, the
// "since" times as they grow, and the notices.
KeyCode ReadKeyFollowing(Overview& o) {
    FollowingScreen screen;
    screen.Changed = [&o](const BoardUpdate&) { ShowRows(o); };
    screen.DrawNotice = [&o] { DrawNoticeRow(o.Status, At::NoticeRow, At::Left, At::Right); };
    screen.TimerMs = [&o] { return SinceMs(o); };
    screen.Tick = [&o] { ShowRows(o); };
    return ReadKeyFollowing(o.Status, screen);
}

void Up(Overview& o) { --o.Current; }
void Down(Overview& o) { ++o.Current; }
void PageUp(Overview& o) {
    o.Current -= At::Rows;
    o.Top -= At::Rows;
}
void PageDown(Overview& o) {
    o.Current += At::Rows;
    o.Top += At::Rows;
}
void Home(Overview& o) { o.Current = 0; }
void End(Overview& o) { o.Current = Count(o) - 1; }

void Choose(Overview& o) {
    if (Count(o) == 0 || o.Current > LastPanelIndex) {
        WriteChar(Control::Bell);
        return;
    }
    o.Chosen = static_cast<std::uint8_t>(o.Current);
    o.Done = true;
}

void Leave(Overview& o) { o.Done = true; }

void ToggleMark(Overview& o) {
    if (Count(o) == 0) return;
    const int node = o.Current + 1;
    if (!o.Marked.erase(node)) o.Marked.insert(node);
}

// The editor has the screen meanwhile; what changed under it shows once it
// is back.
void Write(Overview& o, const std::vector<int>& nodes) {
    if (nodes.empty()) {
        WriteChar(Control::Bell);
        return;
    }
    o.Editor.Via = "overview";
    RunEditorFollowing(o.Status, o.Editor, nodes);
    o.Editor.Via = "editor";
}

void SendOne(Overview& o) { Write(o, Count(o) == 0 ? std::vector<int>{} : std::vector<int>{o.Current + 1}); }
void SendMany(Overview& o) { Write(o, SendTargets(o)); }

// What each key does, and the overview's help in the same table.
constexpr KeyAction<void (*)(Overview&)> KeyTable[] = {
    {Keys::Up, Up, "Up, Down, PgUp, PgDn, Home, End", "move the highlight"},
    {Keys::Down, Down},
    {Keys::PgUp, PageUp},
    {Keys::PgDn, PageDown},
    {Keys::Home, Home},
    {Keys::End, End},
    {Keys::Enter, Choose, "Enter, L", "show the node in the browser's panel"},
    {'L', Choose},
    {'S', SendOne, "S", "write to the node"},
    {' ', ToggleMark, "Space", "mark or unmark the node"},
    {'A', SendMany, "A", "write to the nodes marked, or to every caller"},
    {'Q', Leave, "Q, Esc", "back to the browser"},
    {Keys::Esc, Leave},
};

}  // namespace

std::vector<KeyHelpLine> OverviewKeys() { return KeyHelpOf(KeyTable); }

std::optional<std::uint8_t> RunOverview(StatusWatch& status, EditorState& editor, std::uint8_t first_index) {
    SavedScreen under;
    const bool saved = SaveScreen(under);
    Overview o(status, editor);
    o.Current = first_index;
    DrawScreen(o);
    while (!o.Done) {
        ShowRows(o);
        ShowKeyHelp(o);
        KeyCode key = ReadKeyFollowing(o);
        if (auto act = ActionFor(KeyTable, UpperCaseKey(key))) act(o);
    }
    if (saved) {
        RestoreScreen(under);
    } else {
        TextAttr = NormalAttr;
        DrawMainScreen();
    }
    return o.Chosen;
}

}  // namespace quill
