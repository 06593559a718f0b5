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

// What is wrong with the files is told in the panel's colours.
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

Text Number(int value) { return Text(std::to_string(value)); }

// "3, 5"
template <typename Item, typename NodeOf>
Text NodeList(const std::vector<Item>& items, NodeOf node_of) {
    Text list;
    for (std::size_t i = 0; i < items.size(); ++i) list += (i > 0 ? ", " : "") + Number(node_of(items[i]));
    return list;
}

std::vector<Text> ChatForms(const StatusWatch& status) {
    const std::vector<StatusWatch::ChatRequest>& chats = status.Chats;
    if (chats.empty()) return {};
    const Text nodes = NodeList(chats, [](const StatusWatch::ChatRequest& c) { return c.Node; });
    std::time_t first = chats.front().Since;
    for (const StatusWatch::ChatRequest& chat : chats) first = std::min(first, chat.Since);
    const bool one = chats.size() == 1;
    const Text asks = (one ? "Node " : "Nodes ") + nodes + (one ? " wants to chat!" : " want to chat!");
    std::vector<Text> forms = {asks + " (since " + ClockText(first) + ")", asks,
                               Text(one ? "Chat: node " : "Chat: nodes ") + nodes};
    if (!one) forms.push_back("Chat: " + Number(static_cast<int>(chats.size())) + " nodes");
    return forms;
}

std::vector<Text> TroubleForms(const StatusWatch& status) {
    const BoardWatch& board = status.Board;
    if (board.Trouble().empty()) return {};
    if (board.TroubleBrief().empty() || board.TroubleBrief() == board.Trouble()) return {Text(board.Trouble())};
    return {Text(board.Trouble()), Text(board.TroubleBrief())};
}

// "notify: failed with exit status 3" of /usr/local/bin/notify, and
// shorter.
std::vector<Text> AlertForms(const StatusWatch& status) {
    const std::string& failure = status.AlertFailure;
    if (failure.empty()) return {};
    const std::string& program = status.OnEvent;
    const std::string name = program.substr(program.find_last_of('/') + 1);
    std::vector<Text> forms{Text(failure)};
    if (failure.rfind(program + ": ", 0) == 0 && name != program)
        forms.push_back(Text(name + failure.substr(program.size())));
    forms.push_back(Text(name.size() <= 16 ? name + " failed" : std::string("Alert program failed")));
    return forms;
}

std::vector<Text> ReadForms(const StatusWatch& status) {
    const std::vector<StatusWatch::ReadMessage>& read = status.ReadNotice;
    if (read.empty()) return {};
    if (read.size() == 1) {
        const Text node = Number(read[0].Node);
        std::vector<Text> forms;
        if (read[0].AfterMs)
            forms.push_back("Node " + node + " read your message (" + DurationText(*read[0].AfterMs) +
                            " after it was sent).");
        forms.push_back("Node " + node + " read your message.");
        forms.push_back("Read: node " + node);
        return forms;
    }
    const Text nodes = NodeList(read, [](const StatusWatch::ReadMessage& m) { return m.Node; });
    return {"Nodes " + nodes + " read your messages.", "Read: nodes " + nodes,
            "Read: " + Number(static_cast<int>(read.size())) + " nodes"};
}

std::vector<Text> SaidForms(const StatusWatch& status) {
    if (status.Said.empty()) return {};
    return {Text(status.Said)};
}

// The kinds of notice, the more urgent first: what each says, how it
// stands out, and how long it lasts: while what it tells is true, or until
// a key once it was shown (TakeOff then).
struct NoticeKind {
    std::vector<Text> (*Forms)(const StatusWatch&);
    NoticeLook Look;
    void (*TakeOff)(StatusWatch&);
};
constexpr NoticeKind NoticeKinds[] = {
    {ChatForms, NoticeLook::Alarm, nullptr},
    {TroubleForms, NoticeLook::Plain, nullptr},
    {AlertForms, NoticeLook::Plain, [](StatusWatch& s) { s.AlertFailure.clear(); }},
    {ReadForms, NoticeLook::Plain, [](StatusWatch& s) { s.ReadNotice.clear(); }},
    {SaidForms, NoticeLook::Plain, [](StatusWatch& s) { s.Said.clear(); }},
};
constexpr std::size_t KindOf(std::vector<Text> (*forms)(const StatusWatch&)) {
    for (std::size_t kind = 0; kind < std::size(NoticeKinds); ++kind)
        if (NoticeKinds[kind].Forms == forms) return kind;
    return std::size(NoticeKinds);
}
constexpr std::uint32_t Bit(std::size_t kind) { return std::uint32_t{1} << kind; }

// The notices now, and the kind of each.
struct Told {
    std::vector<ScreenNotice> Notices;
    std::vector<std::size_t> Kinds;
};
Told TellNow(const StatusWatch& status) {
    Told told;
    for (std::size_t kind = 0; kind < std::size(NoticeKinds); ++kind) {
        std::vector<Text> forms = NoticeKinds[kind].Forms(status);
        if (forms.empty()) continue;
        told.Notices.push_back({std::move(forms), NoticeKinds[kind].Look});
        told.Kinds.push_back(kind);
    }
    return told;
}

void MarkSeen(StatusWatch& status, const Told& told, const std::vector<std::size_t>& shown) {
    for (std::size_t index : shown) status.Seen |= Bit(told.Kinds[index]);
}

// Something new of a kind told until a key: not seen yet.
void Renewed(StatusWatch& status, std::vector<Text> (*forms)(const StatusWatch&)) {
    status.Seen &= ~Bit(KindOf(forms));
}

// The requests still standing, with those that came in this look.
void FollowChats(StatusWatch& status, const BoardUpdate& update) {
    const std::vector<NodeState>& nodes = status.Board.Nodes().Nodes;
    std::erase_if(status.Chats, [&](const StatusWatch::ChatRequest& chat) {
        const bool asked_anew = std::find(update.Chat.begin(), update.Chat.end(), chat.Node) != update.Chat.end();
        return asked_anew || chat.Node > static_cast<int>(nodes.size()) ||
               !AsksForChat(nodes[static_cast<std::size_t>(chat.Node - 1)].Record);
    });
    for (int node : update.Chat) status.Chats.push_back({node, std::time(nullptr)});
}

// Takes what the board's look brought into the notices and the alerts.
void TakeUpdate(StatusWatch& status, const BoardUpdate& update) {
    FollowChats(status, update);
    for (const BoardEvent& event : update.Events) {
        if (event.What == BoardEvent::Kind::Read) {
            status.ReadNotice.push_back({event.Node, event.AfterMs});
            Renewed(status, ReadForms);
        }
        if (RunsAlert(event.What)) status.Alerts.Start(EventEnvironment(event), NowMs());
    }
    if (update.Bell) WriteChar(Control::Bell);
    if (!update.Notice.empty()) {
        status.Said = update.Notice;
        Renewed(status, SaidForms);
    }
}

// The alert programs that ended, and a failure among them.
void FollowAlerts(StatusWatch& status) {
    if (!status.Alerts.On()) return;
    const std::string failed = status.Alerts.Follow(NowMs());
    if (failed.empty()) return;
    status.AlertFailure = failed;
    Renewed(status, AlertForms);
}

// One look at the board and the alert programs; true when the notices
// changed.
bool Look(StatusWatch& status, const std::function<void(const BoardUpdate&)>& changed) {
    const std::vector<ScreenNotice> before = BoardNotices(status);
    const BoardUpdate update = status.Board.Follow(NowMs());
    if ((update.Records || update.Waiting || update.History) && changed) changed(update);
    TakeUpdate(status, update);
    FollowAlerts(status);
    return BoardNotices(status) != before;
}

// How long a wait may last for the watch and the alert programs.
int WatchMs(const StatusWatch& status, std::int64_t now) {
    return SoonerWait(status.Board.WaitMs(now), status.Alerts.WaitMs());
}

// A key takes off what was told until a key and shown; true when something
// was.
bool TakeOffUntilKey(StatusWatch& status) {
    bool taken = false;
    for (std::size_t kind = 0; kind < std::size(NoticeKinds); ++kind) {
        const NoticeKind& notice = NoticeKinds[kind];
        if (notice.TakeOff == nullptr || (status.Seen & Bit(kind)) == 0 || notice.Forms(status).empty()) continue;
        notice.TakeOff(status);
        taken = true;
    }
    status.Seen = 0;
    return taken;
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
        if (Look(status, screen.Changed) && screen.DrawNotice) screen.DrawNotice();
        if (screen.Tick) screen.Tick();
    }
    const KeyCode key = ReadKeyIdle(NoIdle);
    // The key acts on the board as it is now.
    const bool changed = Look(status, screen.Changed);
    if ((TakeOffUntilKey(status) || changed) && screen.DrawNotice) screen.DrawNotice();
    return key;
}

std::vector<ScreenNotice> BoardNotices(const StatusWatch& status) { return TellNow(status).Notices; }

Text ClockText(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return Text(text);
}

void DrawNoticeRow(StatusWatch& status, int row, int left, int right) {
    const Told told = TellNow(status);
    std::vector<std::size_t> shown;
    // Drawn into the cells: the file's words, which hold the BBS's own name
    // for it, show as glyphs, never as controls.
    for (const FittedNotice& notice : DrawNotices(told.Notices, row, left, right, PanelAttr, AlarmNoticeAttr))
        shown.push_back(notice.Index);
    MarkSeen(status, told, shown);
}

namespace {

// The notices on the editor's frame (or under its node prompt) as they are
// now, with the target as the file names its caller now.
void ShowInEditor(StatusWatch& status, EditorState& editor) {
    const Told told = TellNow(status);
    MarkSeen(status, told, ShowOutsideNotices(editor, told.Notices));
}

// The console's waits take what the watch notices and show it on the
// editor's frame; the first wait (at the node prompt, or in the text) at
// once, for what stands already. The watch's descriptor and limit change as
// it paces its reads: the wait is set anew after each look.
void WatchWhileEditing(StatusWatch& status, EditorState& editor, bool first = false) {
    const std::int64_t now = NowMs();
    SetWaitWatch({status.Board.Fd(now), first ? 0 : WatchMs(status, now),
                  [&status, &editor, first] {
                      // A record changed may name another caller on the frame.
                      bool records = false;
                      const bool told = Look(status, [&records](const BoardUpdate&) { records = true; });
                      if (told || records || first) ShowInEditor(status, editor);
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
            Editor.Notices.clear();
        }
    } scope{editor};
    WatchWhileEditing(status, editor, true);
    // The frame names the caller as the file has it now.
    editor.CallerName = [&status](int node) {
        const std::vector<NodeState>& nodes = status.Board.Nodes().Nodes;
        if (node < 1 || node > static_cast<int>(nodes.size())) return Text();
        return nodes[static_cast<std::size_t>(node - 1)].Record.Name;
    };
    RunEditor(editor, nodes);
}

}  // namespace quill
