#include "monitor/status_watch.h"

#include <algorithm>
#include <string_view>

#include "bbs/node_message.h"
#include "console/console.h"
#include "editor/editor_run.h"
#include "editor/window_view.h"
#include "runtime/find_file.h"
#include "runtime/halt.h"
#include "screen/display.h"

namespace quill {

namespace {

// A chat request is to stand out: yellow on red, bold on a monochrome
// display.
constexpr Attr ChatNoticeAttr = MakeAttr(Yellow, Red);
constexpr Attr PanelAttr = MakeAttr(Black, LightGray);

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

// Every whole record as the file now holds it; none when the read fails
// and the failure is let pass.
std::optional<std::vector<NodeRecord>> ReadRecords(StatusWatch& status, OnFailure on_failure) {
    if (!FollowReplacement(status, on_failure)) return std::nullopt;
    std::string bytes;
    if (int code = ReadWholeRecords(status.File, bytes); code != DosError::None) {
        if (on_failure == OnFailure::EndRun) HaltOnIoError(code, status.File.Path);
        return std::nullopt;
    }
    std::vector<NodeRecord> records;
    for (std::size_t at = 0; at + NodeRecordSize <= bytes.size(); at += NodeRecordSize) {
        NodeRecordBytes record;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), NodeRecordSize, record.begin());
        records.push_back(DecodeNodeRecord(record));
    }
    return records;
}

// True when a chat request appeared.
bool TakeRecords(StatusWatch& status, const std::vector<NodeRecord>& records) {
    std::vector<int> asking = TakeRecords(status.Nodes, records, NowMs());
    for (int node : asking)
        if (std::find(status.ChatNotice.begin(), status.ChatNotice.end(), node) == status.ChatNotice.end())
            status.ChatNotice.push_back(node);
    return !asking.empty();
}

}  // namespace

void OpenStatusWatch(StatusWatch& status, const BbsPath& path, FileWatch::Mode mode) {
    if (path.Path.empty()) ProblemOpening(path.Shown(), PathProblemText(path));
    if (OpenRecordFile(status.File, path.Path, NodeRecordSize) != DosError::None) ProblemOpening(path.Path, {});
    // Before the first read, so that no change after it goes unseen.
    status.Watch = std::make_unique<FileWatch>(status.File.Path, mode);
    if (auto records = ReadRecords(status, OnFailure::EndRun)) TakeRecords(status, *records);
}

StatusFileGuard::~StatusFileGuard() {
    if (File.Fd < 0) return;
    try {
        CloseRecordFile(File);
    } catch (const RunHalted&) {
    }
}

bool FollowReplacement(StatusWatch& status, OnFailure on_failure) {
    std::string named = FindFileAnyCase(status.File.Path);
    if (!NamesAnotherFile(status.File.Fd, named)) return true;
    RecordFile fresh;
    int code = OpenRecordFile(fresh, named, NodeRecordSize);
    if (code == DosError::FileNotFound) return true;
    if (code != DosError::None) {
        if (on_failure == OnFailure::EndRun) ProblemOpening(named, {});
        return false;
    }
    CloseRecordFile(status.File);
    status.File = fresh;
    return true;
}

Followed FollowChanges(StatusWatch& status, OnFailure on_failure) {
    if (!status.Watch->Changed()) return {};
    Followed followed{true, false};
    if (auto records = ReadRecords(status, on_failure)) followed.NewChat = TakeRecords(status, *records);
    if (followed.NewChat) WriteChar(Control::Bell);
    return followed;
}

void ScanWaitingMessages(StatusWatch& status) {
    WaitingMessages waiting = FindWaitingMessages();
    status.Watch->AlsoWatchDirectory(waiting.Directory);
    for (std::size_t i = 0; i < status.Nodes.Nodes.size(); ++i)
        status.Nodes.Nodes[i].MessageWaiting =
            std::binary_search(waiting.Nodes.begin(), waiting.Nodes.end(), static_cast<int>(i + 1));
}

Text ChatNoticeText(const std::vector<int>& nodes) {
    if (nodes.empty()) return {};
    Text text(nodes.size() == 1 ? "Node " : "Nodes ");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(nodes[i]);
    }
    return text + (nodes.size() == 1 ? " wants to chat!" : " want to chat!");
}

void DrawChatNotice(const StatusWatch& status, int row, int left, int right) {
    const int room = right - left + 1;
    // A blank either side, as the browser's notices have.
    Text notice = ChatNoticeText(status.ChatNotice);
    if (!notice.empty()) notice = (" " + notice + " ").Sub(0, static_cast<std::size_t>(room));
    TextAttr = PanelAttr;
    GotoXY(left, row);
    WriteText(std::string(static_cast<std::size_t>(room), ' '));
    if (notice.empty()) return;
    TextAttr = ChatNoticeAttr;
    GotoXY(left + (room - static_cast<int>(notice.size())) / 2, row);
    WriteText(notice);
}

namespace {

// The console's waits take what the watch notices; a chat request shows
// on the editor's frame until the next key. A watch that has turned to
// polling meanwhile is waited on anew.
void WatchWhileEditing(StatusWatch& status, EditorState& editor) {
    const int fd = status.Watch->Fd(), ms = status.Watch->WaitMs();
    SetWaitWatch({fd, ms,
                  [&status, &editor, fd, ms] {
                      if (FollowChanges(status, OnFailure::Report).NewChat)
                          ShowOutsideNotice(editor, ChatNoticeText(status.ChatNotice));
                      if (status.Watch->Fd() != fd || status.Watch->WaitMs() != ms) WatchWhileEditing(status, editor);
                  },
                  [&status, &editor] {
                      if (status.ChatNotice.empty()) return;
                      status.ChatNotice.clear();
                      TakeOffOutsideNotice(editor);
                  }});
}

}  // namespace

void RunEditorFollowing(StatusWatch& status, EditorState& editor, const std::vector<int>& nodes) {
    // Ended however the editor run ends, a halt too.
    struct WatchScope {
        ~WatchScope() { SetWaitWatch({}); }
    } scope;
    WatchWhileEditing(status, editor);
    RunEditor(editor, nodes);
}

}  // namespace quill
