#include "monitor/node_browser.h"

#include <cstdint>
#include <string>

#include "common/key_actions.h"
#include "console/console.h"
#include "editor/editor_run.h"
#include "monitor/buttons.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "monitor/node_record.h"
#include "runtime/environment.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "runtime/paths.h"
#include "screen/display.h"
#include "screen/keys.h"

namespace quill {

namespace {

struct NodeBrowser {
    explicit NodeBrowser(EditorState& editor) : Editor(editor) {}
    EditorState& Editor;
    std::uint8_t NodeIndex = 0;  // the record on show; node NodeIndex + 1
    bool QuitFlag = false;
    NodeRecordBytes Record{};
    RecordFile StatusFile;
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

// The node index is a byte: node 256 is the last one that can be shown.
constexpr std::uint8_t LastShownIndex = 255;

void Next(NodeBrowser& b) {
    PressButton(Button::Next);
    ReleaseButton(Button::Next);
    bool no_more = RecordFilePosition(b.StatusFile) >= RecordFileSize(b.StatusFile);
    if (no_more || b.NodeIndex == LastShownIndex)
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
    RunEditor(b.Editor);
}

constexpr KeyAction<void (*)(NodeBrowser&)> KeyActions[] = {
    {'N', Next}, {' ', Next}, {'P', Previous}, {Keys::Esc, Quit}, {'Q', Quit}, {'S', SendMessage}, {Keys::Enter, SendMessage},
};

// Closes the status file however the run leaves the browser.
struct StatusFileGuard {
    RecordFile& File;
    ~StatusFileGuard() {
        if (File.Fd < 0) return;
        try {
            CloseRecordFile(File);
        } catch (const RunHalted&) {
        }
    }
};

void OpenStatusFile(NodeBrowser& b, const Text& path) {
    if (OpenRecordFile(b.StatusFile, path.view(), NodeRecordSize) == DosError::None) return;
    // The cursor is at the top-left of the cleared screen, in light grey.
    WriteText("Problem opening ");
    WriteGlyphs(path);
    WriteLine();
    Halt(1, {"Problem opening " + path.str()});
}

}  // namespace

Text FindUserOnPath() { return AddBackslash(GetEnvironment("RA")) + "USERON.BBS"; }

void RunNodeMonitor(EditorState& editor) {
    HideCursor();
    TextAttr = NormalAttr;
    ClearScreen();
    NodeBrowser b(editor);
    // The files here are always opened read-only with no lock, which is the
    // shared mode the BBS expects of its readers; there is no mode to set.
    Text user_on_path = FindUserOnPath();
    OpenStatusFile(b, user_on_path);
    StatusFileGuard guard{b.StatusFile};
    TextAttr = NormalAttr;
    ClearScreen();
    DrawMainScreen();

    while (!b.QuitFlag) {
        // Read afresh on every pass: the BBS writes the file meanwhile.
        SeekRecord(b.StatusFile, b.NodeIndex);
        ReadRecord(b.StatusFile, b.Record.data());
        ShowNodeRecord(DecodeNodeRecord(b.Record), b.NodeIndex);
        KeyCode key = ReadKey();
        if (key == 0) {
            ReadKey();  // the scan code of a key without a character
            continue;
        }
        if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
        if (auto act = ActionFor(KeyActions, key)) act(b);
    }
    CloseRecordFile(b.StatusFile);
}

}  // namespace quill
