#include "monitor/overview.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "bbs/node_fields.h"
#include "common/key_actions.h"
#include "common/keys.h"
#include "console/console.h"
#include "editor/edit_window.h"
#include "monitor/history_screen.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "monitor/table_screen.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_reading.h"
#include "draw/key_window.h"
#include "draw/text_helpers.h"

namespace quill {

namespace {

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
    int Span = 1;  // the columns it may take, its own the first
};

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

// A column of the overview: a field of the record (bbs/node_fields.h), or
// one of the overview's own.
struct Column {
    TableColumn Form;
    const NodeField* Field = nullptr;
    Cell (*Value)(const RowFacts&) = nullptr;  // the overview's own
};

Cell FieldCell(const NodeField& field, const RowFacts& r) {
    const NodeRecord& record = r.Node.Record;
    // An idle node has no status: its notice runs on over that column.
    if (field.Id == NodeFieldId::Name && !Online(record)) return {IdleNodeText, Look::Waiting, 2};
    const Text value = ShownField(field, r.Number, record);
    return {value, field.Id == NodeFieldId::Chat && !value.empty() ? Look::Chat : Look::Plain};
}

Cell CellOf(const Column& column, const RowFacts& r) {
    return column.Field ? FieldCell(*column.Field, r) : column.Value(r);
}

// The mark, the record's fields that have a column here, then the message
// and since when the record has been as it is.
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = [] {
        std::vector<Column> made = {
            {{0, 1, 0, 1, false, ""}, nullptr, [](const RowFacts& r) { return Cell{r.Marked ? Text(1, MarkGlyph) : Text()}; }},
        };
        for (const NodeField& field : NodeFields()) {
            const FieldColumn& form = field.Column;
            if (form.Width == 0) continue;
            // The number stands right after the mark.
            const int gap = made.size() == 1 ? 0 : 1;
            made.push_back({{gap, form.Width, form.Turn, form.Most, field.Number, field.Heading}, &field});
        }
        made.push_back({{1, 8, 0, 8, false, "Msg"}, nullptr, [](const RowFacts& r) { return MessageCell(r.Node, r.Now); }});
        // "365d" at most; the heading reaches into the gap before it.
        made.push_back({{1, 4, 0, 4, true, "Since"}, nullptr, [](const RowFacts& r) { return Cell{SinceText(r.Node, r.Now)}; }});
        return made;
    }();
    return columns;
}

const std::vector<TableColumn>& Forms() {
    static const std::vector<TableColumn> forms = [] {
        std::vector<TableColumn> made;
        for (const Column& column : Columns()) made.push_back(column.Form);
        return made;
    }();
    return forms;
}

struct Overview {
    Overview(StatusWatch& status, EditorState& editor) : Status(status), Editor(editor) {}
    StatusWatch& Status;
    EditorState& Editor;
    TableRows Rows;        // the highlighted record is Rows.Current
    std::set<int> Marked;  // nodes, from 1
    std::optional<std::uint8_t> Chosen;
    bool Done = false;
};

int Inside(const Overview& o) { return o.Rows.Frame.Right - o.Rows.Frame.Left + 1; }

const std::vector<NodeState>& Nodes(const Overview& o) { return o.Status.Board.Nodes().Nodes; }
int Count(const Overview& o) { return static_cast<int>(Nodes(o).size()); }

// A node gone from the file is marked no longer.
void ForgetGone(Overview& o) { o.Marked.erase(o.Marked.upper_bound(Count(o)), o.Marked.end()); }

// Into image, whose room is kept from row to row.
void ImageOf(const Overview& o, int index, std::int64_t now, RowImage& image) {
    const TableRows& rows = o.Rows;
    const bool highlighted = index == rows.Current && index < Count(o);
    const auto inside = static_cast<std::size_t>(Inside(o));
    image.Chars.assign(inside, ' ');
    image.Attrs.assign(inside, AttrOf(Look::Plain, highlighted));
    if (index >= Count(o)) return;
    const int number = index + 1;
    const RowFacts facts{Nodes(o)[static_cast<std::size_t>(index)], number, o.Marked.count(number) > 0,
                         now};
    const std::vector<Column>& columns = Columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const Cell cell = CellOf(columns[c], facts);
        // A value may run on over the columns after its own.
        const PlacedColumn& last =
            rows.Placed[std::min(c + static_cast<std::size_t>(cell.Span) - 1, rows.Placed.size() - 1)];
        const PlacedColumn room{rows.Placed[c].Left, last.Left + last.Width - rows.Placed[c].Left};
        const Text shown = FitToColumn(columns[c].Form, room, cell.Value);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(rows.Placed[c].Left - rows.Frame.Left) + i;
            image.Chars[at] = shown[i];
            image.Attrs[at] = AttrOf(cell.Shown, highlighted);
        }
    }
}

void DrawScreen(Overview& o);

// The screen laid out for the console's size, and drawn whole.
void LayOut(Overview& o) {
    LayOutRows(o.Rows, Forms());
    DrawScreen(o);
}

// Only the rows that are to look otherwise than they were drawn are drawn
// again: a change of one node draws its row alone. A console of another
// size (the terminal resized) is laid out anew first.
void ShowRows(Overview& o) {
    if (ConsoleSize() != o.Rows.Frame.Size) LayOut(o);
    ForgetGone(o);
    const std::int64_t now = NowMs();
    ShowTableRows(o.Rows, Count(o), [&o, now](int index, RowImage& image) { ImageOf(o, index, now, image); });
}

// How long until a row in sight shows another "since" or message time;
// -1 for never.
int SinceMs(const Overview& o) {
    const std::int64_t now = NowMs();
    return SoonestInSight(
        o.Rows, Count(o),
        [&o, now](int index) {
            const NodeState& node = Nodes(o)[static_cast<std::size_t>(index)];
            const std::optional<std::int64_t> since = UntilSinceChanges(node, now),
                                              message = UntilMessageChanges(node, now);
            return since && message ? std::min(*since, *message) : since ? since : message;
        },
        24LL * 3600 * 1000);
}

// Which nodes A writes to: the marked ones, else every one with a caller.
std::vector<int> SendTargets(const Overview& o) {
    if (!o.Marked.empty()) return {o.Marked.begin(), o.Marked.end()};
    std::vector<int> online;
    for (int index = 0; index < Count(o); ++index)
        if (Online(Nodes(o)[static_cast<std::size_t>(index)].Record)) online.push_back(index + 1);
    return online;
}

// The key line: every key that fits, the most needed first.
void ShowKeyHelp(const Overview& o) {
    const Text all = o.Marked.empty() ? Text("all callers") : Text(std::to_string(o.Marked.size())) + " marked";
    const std::vector<KeyLineItem> items = {
        {"\x18\x19: Move", 1},           {"PgUp/PgDn: Page", 8},
        {"Home/End: First/Last", 9},     {"Enter: Panel", 4},
        {"H: History", 10},
        {"S: Send", 5},                  {"Space: Mark", 7},
        {"A: Send to " + all.str(), 6},  {"F1: Keys", 3},
        {"Q/Esc: Back", 2},
    };
    PutText(KeyLineOf(items, o.Rows.Frame.Size.Columns), o.Rows.Frame.KeyLineRow, 1, StatusAttr);
}

void DrawNotice(const Overview& o) {
    DrawNoticeRow(o.Status, o.Rows.Frame.NoticeRow, o.Rows.Frame.Left, o.Rows.Frame.Right);
}

void DrawScreen(Overview& o) {
    DrawTableFrame(o.Rows.Frame, ScreenTitle);
    DrawHeadings(Forms(), o.Rows.Placed, o.Rows.Frame);
    DrawNotice(o);
    ShowKeyHelp(o);
}

// Waits for a key, and meanwhile shows each change of the file, the
// "since" times as they grow, and the notices.
KeyCode NextKey(Overview& o) {
    FollowingScreen screen;
    screen.Changed = [&o](const BoardUpdate&) { ShowRows(o); };
    screen.DrawNotice = [&o] { DrawNotice(o); };
    screen.TimerMs = [&o] { return SinceMs(o); };
    screen.Tick = [&o] { ShowRows(o); };
    return ReadKeyFollowing(o.Status, screen);
}

void Choose(Overview& o) {
    if (Count(o) == 0 || o.Rows.Current > LastPanelIndex) {
        WriteChar(Control::Bell);
        return;
    }
    o.Chosen = static_cast<std::uint8_t>(o.Rows.Current);
    o.Done = true;
}

void Leave(Overview& o) { o.Done = true; }

void ToggleMark(Overview& o) {
    if (Count(o) == 0) return;
    const int node = o.Rows.Current + 1;
    if (!o.Marked.erase(node)) o.Marked.insert(node);
}

// The editor has the PC's screen meanwhile, over the middle of the
// overview; what changed under it shows once it is back.
void Write(Overview& o, const std::vector<int>& nodes) {
    if (nodes.empty()) {
        WriteChar(Control::Bell);
        return;
    }
    SetScreenFit(ScreenFit::Pc);
    o.Editor.Via = "overview";
    RunEditorFollowing(o.Status, o.Editor, nodes);
    o.Editor.Via = "editor";
    SetScreenFit(ScreenFit::Display);
}

void SendOne(Overview& o) { Write(o, Count(o) == 0 ? std::vector<int>{} : std::vector<int>{o.Rows.Current + 1}); }
void SendMany(Overview& o) { Write(o, SendTargets(o)); }

// The messages sent, over the overview, which it gives back as it was.
void ShowHistory(Overview& o) {
    RunHistoryScreen(o.Status, o.Editor);
    if (ConsoleSize() != o.Rows.Frame.Size) LayOut(o);
}

void ShowKeys(Overview& o);

// A click on a row highlights it, a second one soon after on it (a double
// click) acts as Enter; the wheel scrolls. Anything else does nothing.
void Click(Overview& o) {
    if (TakeMouseOnRows(o.Rows, TakenMouse(), Count(o))) Choose(o);
}

// What each key does, and the overview's help in the same table.
constexpr KeyAction<void (*)(Overview&)> KeyTable[] = {
    {Keys::Up, RowUp<Overview>, "Up, Down, PgUp, PgDn, Home, End", "move the highlight"},
    {Keys::Down, RowDown<Overview>},
    {Keys::PgUp, PageUp<Overview>},
    {Keys::PgDn, PageDown<Overview>},
    {Keys::Home, FirstRow<Overview>},
    {Keys::End, LastRow<Overview>},
    {Keys::Enter, Choose, "Enter, L", "show the node in the browser's panel"},
    {'L', Choose},
    {'S', SendOne, "S", "write to the node"},
    {' ', ToggleMark, "Space", "mark or unmark the node"},
    {'A', SendMany, "A", "write to the nodes marked, or to every caller"},
    {'H', ShowHistory, "H", "the messages sent"},
    {'Q', Leave, "Q, Esc", "back to the browser"},
    {Keys::Esc, Leave},
    {Keys::F1, ShowKeys, "F1, ?", "this help"},
    {'?', ShowKeys},
    {Keys::Mouse, Click},
};

void ShowKeys(Overview&) { ShowKeyWindow(" Overview Keys ", KeyLinesOf(KeyHelpOf(KeyTable))); }

}  // namespace

std::vector<KeyHelpLine> OverviewKeys() { return KeyHelpOf(KeyTable); }

std::optional<std::uint8_t> RunOverview(StatusWatch& status, EditorState& editor, std::uint8_t first_index) {
    // The browser's screen under it, for the editor that may show over
    // the overview's middle meanwhile.
    WholeWindow window;
    Overview o(status, editor);
    o.Rows.Current = first_index;
    LayOut(o);
    while (!o.Done) {
        ShowRows(o);
        ShowKeyHelp(o);
        // The editor or the history may have told more meanwhile.
        DrawNotice(o);
        KeyCode key = NextKey(o);
        if (auto act = ActionFor(KeyTable, UpperCaseKey(key))) act(o);
    }
    window.GiveBack();
    return o.Chosen;
}

}  // namespace quill
