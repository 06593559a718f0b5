#include "monitor/node_browser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bbs/dos_path.h"
#include "bbs/node_record.h"
#include "common/key_actions.h"
#include "console/console.h"
#include "editor/editor_run.h"
#include "monitor/buttons.h"
#include "monitor/history_screen.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "monitor/overview.h"
#include "monitor/status_watch.h"
#include "runtime/file_watch.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "draw/key_reading.h"
#include "draw/key_window.h"

namespace quill {

namespace {

struct NodeBrowser {
    NodeBrowser(EditorState& editor, StatusWatch& status) : Editor(editor), Status(status) {}
    EditorState& Editor;
    StatusWatch& Status;  // the status file, its watch, every node as last seen
    std::uint8_t NodeIndex = 0;  // the record on show; node NodeIndex + 1
    bool QuitFlag = false;
    // The file's size when the record on show was last read: Next looks
    // for a record past it.
    std::uint64_t Size = 0;
    // What the panel shows, so that a change of the file that leaves the
    // record as it was draws nothing.
    std::optional<NodeRecord> Shown;
    std::uint8_t ShownIndex = 0;
};

// The notices of row 16, each ending with a carriage return as it always
// has; its blanking is as wide as its text.
struct Notice {
    const char* Words;
    int Ms;
};
constexpr Notice LastNode{"  Last Active Node!   ", 950};
constexpr Notice FirstNode{"  First node,Bonehead!  ", 900};
constexpr int NoticeColumn = 27;
constexpr int NoticeRow = 16;
// A chat request's notice: row 17, inside the frame.
constexpr int NoticeRowOfChat = 17, ChatNoticeLeft = 10, ChatNoticeRight = 69;

void ShowNotice(const Notice& notice) {
    SetTextColor(Yellow);
    SetTextBackground(Blue);
    GotoXY(NoticeColumn, NoticeRow);
    WriteText(notice.Words);
    WriteChar('\r');
    Delay(notice.Ms);
    GotoXY(NoticeColumn, NoticeRow);
    SetTextColor(Black);
    SetTextBackground(LightGray);
    WriteText(std::string(std::char_traits<char>::length(notice.Words), ' '));
    WriteChar('\r');
}


void Next(NodeBrowser& b) {
    PressButton(Button::Next);
    ReleaseButton(Button::Next);
    bool no_more = (b.NodeIndex + std::uint64_t{1}) * NodeRecordSize >= b.Size;
    if (no_more || b.NodeIndex == LastPanelIndex)
        ShowNotice(LastNode);
    else
        ++b.NodeIndex;
}

void Previous(NodeBrowser& b) {
    PressButton(Button::Previous);
    ReleaseButton(Button::Previous);
    if (b.NodeIndex > 0)
        --b.NodeIndex;
    else
        ShowNotice(FirstNode);
}

void Quit(NodeBrowser& b) {
    PressButton(Button::Quit);  // stays pressed on the last screen
    b.QuitFlag = true;
}

// The hint in a taller terminal's margin, under the browser alone.
constexpr const char* MarginHint = "L: all nodes  H: history  F1: keys";

void SendMessage(NodeBrowser& b) {
    PressButton(Button::SendMessage);
    ReleaseButton(Button::SendMessage);
    SetMarginNote({}, NormalAttr);
    RunEditorFollowing(b.Status, b.Editor);
}

void ShowOverview(NodeBrowser& b) {
    SetMarginNote({}, NormalAttr);
    if (std::optional<std::uint8_t> chosen = RunOverview(b.Status, b.Editor, b.NodeIndex)) b.NodeIndex = *chosen;
}

void ShowHistory(NodeBrowser& b) {
    SetMarginNote({}, NormalAttr);
    RunHistoryScreen(b.Status, b.Editor);
}

void Click(NodeBrowser& b);
void ShowKeys(NodeBrowser& b);

// What each key does, and the browser's help in the same table.
constexpr KeyAction<void (*)(NodeBrowser&)> KeyActions[] = {
    {'N', Next, "N, Space", "next node"},
    {' ', Next},
    {'P', Previous, "P", "previous node"},
    {'S', SendMessage, "S, Enter", "write a message"},
    {Keys::Enter, SendMessage},
    {'L', ShowOverview, "L", "the overview of every node"},
    {'H', ShowHistory, "H", "the messages sent"},
    {'Q', Quit, "Q, Esc", "quit"},
    {Keys::Esc, Quit},
    {Keys::F1, ShowKeys, "F1, ?", "this help"},
    {'?', ShowKeys},
    {Keys::Mouse, Click},
};

void ShowKeys(NodeBrowser&) { ShowKeyWindow(" Browser Keys ", KeyLinesOf(KeyHelpOf(KeyActions))); }

// A press of the left button on a button acts as its key, the button
// moving as it does for the key.
void Click(NodeBrowser& b) {
    const MouseEvent& mouse = TakenMouse();
    if (mouse.What != MouseEvent::Action::Press || mouse.Button != 1) return;
    if (std::optional<Button> button = ButtonAt(mouse.Column, mouse.Row))
        if (auto act = ActionFor(KeyActions, static_cast<KeyCode>(KeyOf(*button)))) act(b);
}

// A record cut short at a key is read again for this long: the BBS may be
// writing the file anew.
constexpr int ShortReadRetryMs = 1000;

// The record on show, read afresh at every pass of the loop as the BBS
// writes the file meanwhile; only a file that stays short of it ends the
// run (100), as any other failed read does at once.
NodeRecord ReadShownRecord(NodeBrowser& b) {
    const std::int64_t until = NowMs() + ShortReadRetryMs;
    for (;;) {
        StatusRead read = b.Status.Board.ReadRecord(b.NodeIndex);
        if (read.Ok()) {
            b.Size = read.Size;
            NodeRecordBytes bytes;
            std::copy(read.Bytes.begin(), read.Bytes.end(), bytes.begin());
            return DecodeNodeRecord(bytes);
        }
        if (read.Problem != FileProblem::TooShort || NowMs() >= until)
            HaltOnIoError(read.DosCode, b.Status.Board.File().Path);
        Delay(BoardPace::ConfirmMs);
    }
}

void Show(NodeBrowser& b, const NodeRecord& record) {
    ShowNodeRecord(record, b.NodeIndex);
    b.Shown = record;
    b.ShownIndex = b.NodeIndex;
}

void DrawNotice(const NodeBrowser& b) { DrawNoticeRow(b.Status, NoticeRowOfChat, ChatNoticeLeft, ChatNoticeRight); }

// A change of the file redraws the panel only when the record on show is
// to look otherwise; one cut short or gone for the moment draws nothing.
void ShowChange(NodeBrowser& b) {
    const std::vector<NodeState>& nodes = b.Status.Board.Nodes().Nodes;
    if (b.NodeIndex >= nodes.size()) return;
    const NodeRecord& record = nodes[b.NodeIndex].Record;
    if (b.Shown == record && b.ShownIndex == b.NodeIndex) return;
    Show(b, record);
}

KeyCode NextKey(NodeBrowser& b) {
    FollowingScreen screen;
    screen.Changed = [&b](const BoardUpdate&) { ShowChange(b); };
    screen.DrawNotice = [&b] { DrawNotice(b); };
    return ReadKeyFollowing(b.Status, screen);
}

}  // namespace

std::vector<KeyHelpLine> BrowserKeys() { return KeyHelpOf(KeyActions); }

void RunNodeMonitor(EditorState& editor, FileWatch::Mode watch_mode, FirstScreen first, const std::string& on_event) {
    HideCursor();
    TextAttr = NormalAttr;
    ClearScreen();
    StatusWatch status(watch_mode, on_event);
    // The files here are always opened read-only with no lock, which is the
    // shared mode the BBS expects of its readers; there is no mode to set.
    OpenStatusWatch(status);
    NodeBrowser b(editor, status);
    TextAttr = NormalAttr;
    ClearScreen();
    DrawMainScreen();
    if (first == FirstScreen::Overview) ShowOverview(b);

    while (!b.QuitFlag) {
        // Every pass draws: the editor or a notice may have drawn meanwhile.
        Show(b, ReadShownRecord(b));
        DrawNotice(b);
        SetMarginNote(MarginHint, NormalAttr);
        // A key without a character comes with its scan code, and does
        // nothing but this pass's refresh.
        KeyCode key = NextKey(b);
        if (auto act = ActionFor(KeyActions, UpperCaseKey(key))) act(b);
    }
    SetMarginNote({}, NormalAttr);
    CloseStatusWatch(status);
}

}  // namespace quill
