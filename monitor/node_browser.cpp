#include "monitor/node_browser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/key_actions.h"
#include "console/console.h"
#include "editor/editor_run.h"
#include "monitor/buttons.h"
#include "monitor/main_screen.h"
#include "monitor/node_panel.h"
#include "monitor/node_record.h"
#include "runtime/dos_path.h"
#include "runtime/file_watch.h"
#include "runtime/files.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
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

// At start-up the cursor is at the top-left of the cleared screen, in light
// grey. A path that could not even be tried says why on a line of its own.
[[noreturn]] void ProblemOpening(const std::string& path, const std::string& why) {
    const std::string first = "Problem opening ";
    WriteText(first);
    WriteGlyphs(path);
    WriteLine();
    std::vector<std::string> report{first + path};
    if (!why.empty()) {
        WriteLine(why);
        report.push_back(why);
    }
    Halt(1, report);
}

void OpenStatusFile(NodeBrowser& b, const BbsPath& path) {
    if (path.Path.empty()) ProblemOpening(path.Shown(), PathProblemText(path));
    if (OpenRecordFile(b.StatusFile, path.Path, NodeRecordSize) != DosError::None) ProblemOpening(path.Path, {});
}

// The BBS may write a new file and rename it over the old one, whose inode
// the open file would go on reading: the file now under the name (found in
// any case again) takes its place. A name that is gone for the moment
// leaves the open file as it is; one that cannot be opened ends the run as
// at start-up.
void FollowReplacement(NodeBrowser& b) {
    std::string named = FindFileAnyCase(b.StatusFile.Path);
    if (!NamesAnotherFile(b.StatusFile.Fd, named)) return;
    RecordFile fresh;
    int code = OpenRecordFile(fresh, named, NodeRecordSize);
    if (code == DosError::FileNotFound) return;
    if (code != DosError::None) ProblemOpening(named, {});
    CloseRecordFile(b.StatusFile);
    b.StatusFile = fresh;
}

enum class Redraw : std::uint8_t { Always, WhenChanged };

// Reads the record on show afresh, as the BBS writes the file meanwhile.
void ShowRecord(NodeBrowser& b, Redraw redraw) {
    FollowReplacement(b);
    SeekRecord(b.StatusFile, b.NodeIndex);
    ReadRecord(b.StatusFile, b.Record.data());
    NodeRecord record = DecodeNodeRecord(b.Record);
    if (redraw == Redraw::WhenChanged && b.Shown == record && b.ShownIndex == b.NodeIndex) return;
    ShowNodeRecord(record, b.NodeIndex);
    b.Shown = record;
    b.ShownIndex = b.NodeIndex;
}

// Waits for a key, and meanwhile shows each change of the file.
KeyCode ReadKeyFollowing(NodeBrowser& b, FileWatch& watch) {
    while (WaitForKeyOrEvent(watch.WaitMs(), watch.Fd()) != WaitResult::Key)
        if (watch.Changed()) ShowRecord(b, Redraw::WhenChanged);
    return ReadKey();
}

}  // namespace

BbsPath FindUserOnPath() { return FindBbsFile("", "USERON.BBS"); }

void RunNodeMonitor(EditorState& editor, FileWatch::Mode watch_mode) {
    HideCursor();
    TextAttr = NormalAttr;
    ClearScreen();
    NodeBrowser b(editor);
    // The files here are always opened read-only with no lock, which is the
    // shared mode the BBS expects of its readers; there is no mode to set.
    OpenStatusFile(b, FindUserOnPath());
    StatusFileGuard guard{b.StatusFile};
    // Before the first read, so that no change after it goes unseen.
    FileWatch watch(b.StatusFile.Path, watch_mode);
    TextAttr = NormalAttr;
    ClearScreen();
    DrawMainScreen();

    while (!b.QuitFlag) {
        // Every pass draws: the editor or a notice may have drawn meanwhile.
        ShowRecord(b, Redraw::Always);
        KeyCode key = ReadKeyFollowing(b, watch);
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
