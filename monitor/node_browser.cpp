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
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "monitor/overview.h"
#include "monitor/status_watch.h"
#include "runtime/file_watch.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "screen/display.h"
#include "screen/key_reading.h"

namespace quill {

namespace {

struct NodeBrowser {
    NodeBrowser(EditorState& editor, StatusWatch& status) : Editor(editor), Status(status) {}
    EditorState& Editor;
    StatusWatch& Status;  // the status file, its watch, every node as last seen
    std::uint8_t NodeIndex = 0;  // the record on show; node NodeIndex + 1
    bool QuitFlag = false;
    NodeRecordBytes Record{};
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
constexpr int ChatNoticeRow = 17, ChatNoticeLeft = 10, ChatNoticeRight = 69;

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
    bool no_more = RecordFilePosition(b.Status.File) >= RecordFileSize(b.Status.File);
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

void SendMessage(NodeBrowser& b) {
    PressButton(Button::SendMessage);
    ReleaseButton(Button::SendMessage);
    RunEditorFollowing(b.Status, b.Editor);
}

void ShowOverview(NodeBrowser& b) {
    if (std::optional<std::uint8_t> chosen = RunOverview(b.Status, b.Editor, b.NodeIndex)) b.NodeIndex = *chosen;
}

constexpr KeyAction<void (*)(NodeBrowser&)> KeyActions[] = {
    {'N', Next},      {' ', Next},         {'P', Previous},
    {Keys::Esc, Quit}, {'Q', Quit},        {'S', SendMessage},
    {Keys::Enter, SendMessage}, {'L', ShowOverview},
};

enum class Redraw : std::uint8_t { Always, WhenChanged };

// Reads the record on show afresh, as the BBS writes the file meanwhile.
void ShowRecord(NodeBrowser& b, Redraw redraw) {
    FollowReplacement(b.Status, OnFailure::EndRun);
    SeekRecord(b.Status.File, b.NodeIndex);
    ReadRecord(b.Status.File, b.Record.data());
    NodeRecord record = DecodeNodeRecord(b.Record);
    if (redraw == Redraw::WhenChanged && b.Shown == record && b.ShownIndex == b.NodeIndex) return;
    ShowNodeRecord(record, b.NodeIndex);
    b.Shown = record;
    b.ShownIndex = b.NodeIndex;
}

void DrawChatNotice(const NodeBrowser& b) { DrawChatNotice(b.Status, ChatNoticeRow, ChatNoticeLeft, ChatNoticeRight); }

// Waits for a key, and meanwhile shows each change of the file and each
// chat request that appears; the key takes the chat notice off.
KeyCode ReadKeyFollowing(NodeBrowser& b) {
    while (WaitForKeyOrEvent(b.Status.Watch->WaitMs(), b.Status.Watch->Fd()) != WaitResult::Key) {
        Followed followed = FollowChanges(b.Status, OnFailure::EndRun);
        if (followed.Changed) ShowRecord(b, Redraw::WhenChanged);
        if (followed.NewChat) DrawChatNotice(b);
    }
    KeyCode key = ReadKey();
    if (!b.Status.ChatNotice.empty()) {
        b.Status.ChatNotice.clear();
        DrawChatNotice(b);
    }
    return key;
}

}  // namespace

BbsPath FindUserOnPath() { return FindBbsFile("", "USERON.BBS"); }

void RunNodeMonitor(EditorState& editor, FileWatch::Mode watch_mode, FirstScreen first) {
    HideCursor();
    TextAttr = NormalAttr;
    ClearScreen();
    StatusWatch status;
    // The files here are always opened read-only with no lock, which is the
    // shared mode the BBS expects of its readers; there is no mode to set.
    OpenStatusWatch(status, FindUserOnPath(), watch_mode);
    StatusFileGuard guard{status.File};
    NodeBrowser b(editor, status);
    TextAttr = NormalAttr;
    ClearScreen();
    DrawMainScreen();
    if (first == FirstScreen::Overview) ShowOverview(b);

    while (!b.QuitFlag) {
        // Every pass draws: the editor or a notice may have drawn meanwhile.
        ShowRecord(b, Redraw::Always);
        KeyCode key = ReadKeyFollowing(b);
        if (key == 0) {
            ReadKey();  // the scan code of a key without a character
            continue;
        }
        if (auto act = ActionFor(KeyActions, UpperCaseKey(key))) act(b);
    }
    CloseRecordFile(status.File);
}

}  // namespace quill
