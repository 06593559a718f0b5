#include "monitor/status_watch.h"

#include <algorithm>
#include <string_view>

#include "bbs/board_events.h"
#include "console/console.h"
#include "editor/editor_run.h"
#include "editor/window_view.h"
#include "runtime/files.h"
#include "runtime/halt.h"
#include "draw/display.h"
#include "draw/key_reading.h"

namespace quill {

namespace {

// A chat request is to stand out: yellow on red, bold on a monochrome
// display; what is wrong with the files is told in the panel's colours.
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

// Takes what the board's look brought into the notices; true when the
// notice row is to be drawn again.
bool TakeUpdate(StatusWatch& status, const BoardUpdate& update) {
    for (int node : update.Chat)
        if (std::find(status.ChatNotice.begin(), status.ChatNotice.end(), node) == status.ChatNotice.end())
            status.ChatNotice.push_back(node);
    bool read = false;
    for (const BoardEvent& event : update.Events) {
        if (event.What == BoardEvent::Kind::Read) {
            status.ReadNotice.push_back({event.Node, event.AfterMs});
            read = true;
        }
        if (RunsAlert(event.What)) status.Alerts.Start(EventEnvironment(event), NowMs());
    }
    if (update.Bell) WriteChar(Control::Bell);
    if (!update.Notice.empty()) status.Said = update.Notice;
    return !update.Chat.empty() || read || update.Trouble || !update.Notice.empty();
}

// The alert programs that ended; true when a failure is to be told.
bool FollowAlerts(StatusWatch& status) {
    if (!status.Alerts.On()) return false;
    const std::string failed = status.Alerts.Follow(NowMs());
    if (failed.empty()) return false;
    status.Said = failed;
    return true;
}

// How long a wait may last for the watch and the alert programs.
int WatchMs(const StatusWatch& status, std::int64_t now) {
    return SoonerWait(status.Board.WaitMs(now), status.Alerts.WaitMs());
}

// A key takes off what was told until a key; true when something was.
bool TakeOffUntilKey(StatusWatch& status) {
    if (status.ChatNotice.empty() && status.ReadNotice.empty() && status.Said.empty()) return false;
    status.ChatNotice.clear();
    status.ReadNotice.clear();
    status.Said.clear();
    return true;
}

}  // namespace

void OpenStatusWatch(StatusWatch& status) {
    const StatusRead read = status.Board.Open(NowMs());
    const BbsPath& path = status.Board.Path();
    if (path.Path.empty()) ProblemOpening(path.Shown(), PathProblemText(path));
    if (status.Board.File().Fd < 0) ProblemOpening(path.Path, {});
    if (!read.Ok()) HaltOnIoError(read.DosCode, status.Board.File().Path);
    if (read.Ignored() > 0) status.Said = IgnoredNotice(StatusFileName);
}

void CloseStatusWatch(StatusWatch& status) {
    const StatusRead closed = status.Board.Close();
    if (!closed.Ok()) HaltOnIoError(closed.DosCode, status.Board.File().Path);
}

KeyCode ReadKeyFollowing(StatusWatch& status, const FollowingScreen& screen) {
    for (;;) {
        const std::int64_t now = NowMs();
        const int ms = SoonerWait(WatchMs(status, now), screen.TimerMs ? screen.TimerMs() : -1);
        if (WaitForKeyOrEvent(ms, status.Board.Fd(now)) == WaitResult::Key) break;
        const BoardUpdate update = status.Board.Follow(NowMs());
        if ((update.Records || update.Waiting || update.History) && screen.Changed) screen.Changed(update);
        const bool told = TakeUpdate(status, update);
        if ((FollowAlerts(status) || told) && screen.DrawNotice) screen.DrawNotice();
        if (screen.Tick) screen.Tick();
    }
    const KeyCode key = ReadKeyIdle(NoIdle);
    if (TakeOffUntilKey(status) && screen.DrawNotice) screen.DrawNotice();
    return key;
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

Text ReadNoticeText(const std::vector<StatusWatch::ReadMessage>& read) {
    if (read.empty()) return {};
    if (read.size() == 1) {
        const Text after = read[0].AfterMs ? " (" + DurationText(*read[0].AfterMs) + " after it was sent)" : Text();
        return "Node " + Text(std::to_string(read[0].Node)) + " read your message" + after + ".";
    }
    Text text("Nodes ");
    for (std::size_t i = 0; i < read.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(read[i].Node);
    return text + " read your messages.";
}

Text NoticeText(const StatusWatch& status) {
    if (!status.ChatNotice.empty()) return ChatNoticeText(status.ChatNotice);
    if (!status.ReadNotice.empty()) return ReadNoticeText(status.ReadNotice);
    if (!status.Said.empty()) return Text(status.Said);
    return Text(status.Board.Trouble());
}

void DrawNoticeRow(const StatusWatch& status, int row, int left, int right) {
    const int room = right - left + 1;
    // A blank either side, as the browser's notices have.
    Text notice = NoticeText(status);
    if (!notice.empty()) notice = (" " + notice + " ").Sub(0, static_cast<std::size_t>(room));
    TextAttr = PanelAttr;
    GotoXY(left, row);
    WriteText(std::string(static_cast<std::size_t>(room), ' '));
    if (notice.empty()) return;
    TextAttr = status.ChatNotice.empty() ? PanelAttr : ChatNoticeAttr;
    GotoXY(left + (room - static_cast<int>(notice.size())) / 2, row);
    // The file's words hold the BBS's own name for it: glyphs, never controls.
    WriteGlyphs(notice);
}

namespace {

// The notice on the editor's frame as NoticeText says it now.
void ShowInEditor(const StatusWatch& status, EditorState& editor) {
    const Text notice = NoticeText(status);
    if (notice.empty())
        TakeOffOutsideNotice(editor);
    else
        ShowOutsideNotice(editor, notice);
}

// The console's waits take what the watch notices; a chat request and
// what is wrong with the files show on the editor's frame until the next
// key. The watch's descriptor and limit change as it paces its reads: the
// wait is set anew after each look.
void WatchWhileEditing(StatusWatch& status, EditorState& editor) {
    const std::int64_t now = NowMs();
    SetWaitWatch({status.Board.Fd(now), WatchMs(status, now),
                  [&status, &editor] {
                      const bool told = TakeUpdate(status, status.Board.Follow(NowMs()));
                      if (FollowAlerts(status) || told) ShowInEditor(status, editor);
                      WatchWhileEditing(status, editor);
                  },
                  [&status, &editor] {
                      if (TakeOffUntilKey(status)) ShowInEditor(status, editor);
                  }});
}

}  // namespace

void RunEditorFollowing(StatusWatch& status, EditorState& editor, const std::vector<int>& nodes) {
    // Ended however the editor run ends, a halt too.
    struct WatchScope {
        EditorState& Editor;
        ~WatchScope() {
            SetWaitWatch({});
            Editor.CallerName = nullptr;
        }
    } scope{editor};
    WatchWhileEditing(status, editor);
    // The frame names the caller as the file has it now.
    editor.CallerName = [&status](int node) {
        const std::vector<NodeState>& nodes = status.Board.Nodes().Nodes;
        if (node < 1 || node > static_cast<int>(nodes.size())) return Text();
        return nodes[static_cast<std::size_t>(node - 1)].Record.Name;
    };
    RunEditor(editor, nodes);
}

}  // namespace quill
