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
    // What the panel shows (none: the node is not in the file), so that a
    // change of the file that leaves it as it was draws nothing.
    struct Panel {
        std::optional<NodeRecord> Record;
        std::uint8_t Index = 0;
        friend bool operator==(const Panel&, const Panel&) = default;
    };
    std::optional<Panel> Shown;
};

const std::vector<NodeState>& Nodes(const NodeBrowser& b) { return b.Status.Board.Nodes().Nodes; }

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
    const bool no_more = b.NodeIndex + std::size_t{1} >= Nodes(b).size();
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

// The panel as the board was last read whole: the record on show, or the
// word that the file holds none for the node now. Drawn only when it is to
// look otherwise, unless every is set.
void Show(NodeBrowser& b, bool every = false) {
    NodeBrowser::Panel panel{std::nullopt, b.NodeIndex};
    if (b.NodeIndex < Nodes(b).size()) panel.Record = Nodes(b)[b.NodeIndex].Record;
    if (!every && b.Shown == panel) return;
    if (panel.Record)
        ShowNodeRecord(*panel.Record, b.NodeIndex);
    else
        ShowNodeNotInFile(b.NodeIndex);
    b.Shown = panel;
}

void DrawNotice(const NodeBrowser& b) { DrawNoticeRow(b.Status, NoticeRowOfChat, ChatNoticeLeft, ChatNoticeRight); }

KeyCode NextKey(NodeBrowser& b) {
    FollowingScreen screen;
    screen.Changed = [&b](const BoardUpdate&) { Show(b); };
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
    // A file without one whole record cannot be shown at all; once the
    // screen is up, no state of the file ends the run.
    if (Nodes(b).empty()) HaltOnIoError(DosError::ReadError, status.Board.File().Path);
    if (first == FirstScreen::Overview) ShowOverview(b);

    while (!b.QuitFlag) {
        // Every pass draws: the editor or a notice may have drawn meanwhile.
        Show(b, true);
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
