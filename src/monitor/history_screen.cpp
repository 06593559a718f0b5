#include "monitor/history_screen.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "bbs/history.h"
#include "bbs/node_table.h"
#include "common/keys.h"
#include "console/console.h"
#include "editor/edit_window.h"
#include "monitor/main_screen.h"
#include "monitor/table_screen.h"
#include "runtime/code_page.h"
#include "runtime/paths.h"
#include "draw/display.h"
#include "draw/draw.h"
#include "draw/key_window.h"

namespace quill {

namespace {

// A row's look: a message not sent in red, one that waits in blue, as the
// overview shows its waiting ones; the highlight over all.
enum class Look : std::uint8_t { Plain, Waiting, NotSent };
constexpr Attr HighlightAttr = MakeAttr(LightGray, Blue);
constexpr Attr LookAttrs[] = {MakeAttr(Black, LightGray), MakeAttr(Blue, LightGray), MakeAttr(Red, LightGray)};

Look LookOf(const SentMessage& message) {
    if (!message.Sent.Delivered()) return Look::NotSent;
    return message.Waiting() ? Look::Waiting : Look::Plain;
}

// The log's texts are UTF-8; the screen's are the BBS's code page.
Text Shown(const std::string& utf8) { return Text(Utf8ToCp437(utf8)); }

// "12-25 07:15" in the local zone.
Text SentAt(const SentMessage& message) {
    const std::time_t when = static_cast<std::time_t>(message.Sent.UnixTime);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
    return Text(text);
}

struct Column {
    TableColumn Form;
    Text (*Value)(const SentMessage& message, std::int64_t now);
};

// At 80 columns every column has the room its values mostly need; a wider
// screen gives the message's first line its room first, then the caller's
// name, then the state and its reason.
constexpr Column Columns[] = {
    {{0, 11, 0, 11, false, "Sent"}, [](const SentMessage& m, std::int64_t) { return SentAt(m); }},
    {{1, 3, 0, 3, true, "Node"},
     [](const SentMessage& m, std::int64_t) { return Text(std::to_string(m.Sent.Node)); }},
    {{1, 15, 2, 35, false, "Caller"},
     [](const SentMessage& m, std::int64_t) { return Shown(m.Sent.Caller.value_or("")); }},
    {{1, 24, 1, 59, false, "Message"},
     [](const SentMessage& m, std::int64_t) { return m.Sent.Lines.empty() ? Text() : Shown(m.Sent.Lines.front()); }},
    {{1, 21, 3, 100, false, "State"},
     [](const SentMessage& m, std::int64_t now) { return Shown(MessageState(m, now)); }},
};

struct History {
    History(StatusWatch& status, EditorState& editor) : Status(status), Editor(editor) {}
    StatusWatch& Status;
    EditorState& Editor;
    TableRows Rows;
    std::vector<SentMessage> Messages;  // newest first
    bool Done = false;
};

int Count(const History& h) { return static_cast<int>(h.Messages.size()); }

// The newest of the board's history, as every program records it; a
// history that cannot be read says why in the notice row.
void Load(History& h) {
    BoardStore* history = h.Status.Board.History();
    if (!history) return;
    StoreAnswer<std::vector<SentMessage>> newest = history->Newest(HistoryShownMessages);
    if (!newest.Ok()) {
        h.Status.Said = SplitPath(history->Path()).Name + " " + StoreProblemWords(newest.Problem);
        return;
    }
    h.Messages = std::move(newest.Answer);
    std::reverse(h.Messages.begin(), h.Messages.end());
}

void ImageOf(const History& h, int index, RowImage& image) {
    const TableRows& rows = h.Rows;
    const auto inside = static_cast<std::size_t>(rows.Frame.Right - rows.Frame.Left + 1);
    const bool highlighted = index == rows.Current && index < Count(h);
    const SentMessage* message = index < Count(h) ? &h.Messages[static_cast<std::size_t>(index)] : nullptr;
    const Attr attr = highlighted ? HighlightAttr : LookAttrs[static_cast<int>(message ? LookOf(*message) : Look::Plain)];
    image.Chars.assign(inside, ' ');
    image.Attrs.assign(inside, attr);
    if (!message) {
        // Nothing sent yet: the first row says so.
        if (index != 0) return;
        const Text none = "No message has been sent yet.";
        std::copy_n(none.view().begin(), std::min(none.size(), inside), image.Chars.begin());
        image.Attrs.assign(inside, LookAttrs[static_cast<int>(Look::Waiting)]);
        return;
    }
    const std::int64_t now = std::time(nullptr);
    for (std::size_t c = 0; c < std::size(Columns); ++c) {
        const Text value = FitToColumn(Columns[c].Form, rows.Placed[c], Columns[c].Value(*message, now));
        std::copy_n(value.view().begin(), value.size(),
                    image.Chars.begin() + (rows.Placed[c].Left - rows.Frame.Left));
    }
}

void DrawNotice(const History& h) { DrawNoticeRow(h.Status, h.Rows.Frame.NoticeRow, h.Rows.Frame.Left, h.Rows.Frame.Right); }

void ShowKeyLine(const History& h) {
    const std::vector<KeyLineItem> items = {
        {"\x18\x19: Move", 1},       {"Enter: Read", 3},      {"E: Write again", 4},
        {"PgUp/PgDn: Page", 6},      {"Home/End: First/Last", 7}, {"F1: Keys", 5},
        {"Q/Esc: Back", 2},
    };
    PutText(KeyLineOf(items, h.Rows.Frame.Size.Columns), h.Rows.Frame.KeyLineRow, 1, StatusAttr);
}

void LayOut(History& h) {
    LayOutRows(h.Rows, FormsOf(Columns));
    DrawTableFrame(h.Rows.Frame, Text(ScreenTitle) + " - Messages Sent");
    DrawHeadings(FormsOf(Columns), h.Rows.Placed, h.Rows.Frame);
    DrawNotice(h);
    ShowKeyLine(h);
}

void ShowRows(History& h) {
    if (ConsoleSize() != h.Rows.Frame.Size) LayOut(h);
    ShowTableRows(h.Rows, std::max(Count(h), 1), [&h](int index, RowImage& image) { ImageOf(h, index, image); });
}

// Until a waiting message in sight shows another time; -1 for never.
int WaitingMs(const History& h) {
    const std::int64_t now = std::time(nullptr);
    return SoonestInSight(
        h.Rows, Count(h),
        [&h, now](int index) -> std::optional<std::int64_t> {
            const SentMessage& message = h.Messages[static_cast<std::size_t>(index)];
            if (!message.Waiting()) return std::nullopt;
            return UntilDurationChanges((now - message.Sent.UnixTime) * 1000);
        },
        3'600'000);
}

KeyCode NextKey(History& h) {
    FollowingScreen screen;
    // What other programs sent, and what became of a message, shows as it
    // comes.
    screen.Changed = [&h](const BoardUpdate& update) {
        if (!update.History && update.Events.empty()) return;
        Load(h);
        h.Rows.Drawn.assign(h.Rows.Drawn.size(), std::nullopt);
        ShowRows(h);
    };
    screen.DrawNotice = [&h] { DrawNotice(h); };
    screen.TimerMs = [&h] { return WaitingMs(h); };
    screen.Tick = [&h] { ShowRows(h); };
    return ReadKeyFollowing(h.Status, screen);
}

const SentMessage* Highlighted(const History& h) {
    return Count(h) == 0 ? nullptr : &h.Messages[static_cast<std::size_t>(h.Rows.Current)];
}

// The message whole, with when and to whom it went and what became of it.
void Read(History& h) {
    const SentMessage* message = Highlighted(h);
    if (!message) {
        WriteChar(Control::Bell);
        return;
    }
    const SentEntry& sent = message->Sent;
    std::vector<Text> lines = {
        Text("Sent " + sent.Time + (sent.Caller ? " to " : "")) + Shown(sent.Caller.value_or("")),
        Shown(MessageState(*message, std::time(nullptr))),
        Text(),
    };
    for (const std::string& line : sent.Lines) lines.push_back(Shown(line));
    ShowTextWindow(" Message to Node " + std::to_string(sent.Node) + " ", lines);
}

// The editor on the PC's screen with the message's text for its node; the
// list is read again after, with what the editor sent.
void WriteAgain(History& h) {
    const SentMessage* message = Highlighted(h);
    if (!message || message->Sent.Node < 1) {
        WriteChar(Control::Bell);
        return;
    }
    for (const std::string& line : message->Sent.Lines) h.Editor.Preload.push_back(Shown(line));
    const int node = message->Sent.Node;
    SetScreenFit(ScreenFit::Pc);
    RunEditorFollowing(h.Status, h.Editor, {node});
    SetScreenFit(ScreenFit::Display);
    Load(h);
    LayOut(h);
}

void Leave(History& h) { h.Done = true; }
void Click(History& h) {
    if (TakeMouseOnRows(h.Rows, TakenMouse(), Count(h))) Read(h);
}
void ShowKeys(History& h);

// What each key does, and the screen's help in the same table.
constexpr KeyAction<void (*)(History&)> KeyTable[] = {
    {Keys::Up, RowUp<History>, "Up, Down, PgUp, PgDn, Home, End", "move the highlight"},
    {Keys::Down, RowDown<History>},
    {Keys::PgUp, PageUp<History>},
    {Keys::PgDn, PageDown<History>},
    {Keys::Home, FirstRow<History>},
    {Keys::End, LastRow<History>},
    {Keys::Enter, Read, "Enter", "the message whole"},
    {'E', WriteAgain, "E", "write it again to its node"},
    {'Q', Leave, "Q, Esc", "back"},
    {Keys::Esc, Leave},
    {Keys::F1, ShowKeys, "F1, ?", "this help"},
    {'?', ShowKeys},
    {Keys::Mouse, Click},
};

void ShowKeys(History&) { ShowKeyWindow(" History Keys ", KeyLinesOf(KeyHelpOf(KeyTable))); }

}  // namespace

std::vector<KeyHelpLine> HistoryKeys() { return KeyHelpOf(KeyTable); }

void RunHistoryScreen(StatusWatch& status, EditorState& editor) {
    WholeWindow window;
    History h(status, editor);
    Load(h);
    LayOut(h);
    while (!h.Done) {
        ShowRows(h);
        DrawNotice(h);
        KeyCode key = NextKey(h);
        if (auto act = ActionFor(KeyTable, UpperCaseKey(key))) act(h);
    }
    window.GiveBack();
}

}  // namespace quill
