#include "bbs/board_watch.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "runtime/find_file.h"
#include "runtime/paths.h"

namespace quill {

namespace {

// While the files are in trouble they are looked at again this often, in
// case the watch cannot hear them come right (a mode changed back, say);
// the history too, while it cannot be read or holds writes set aside.
constexpr int TroubleRetryMs = 1000;
// Messages past the days kept are forgotten at the start and then, while
// the history changes, an hour apart.
constexpr std::int64_t ForgetEveryMs = 3'600'000;

// The status file's own name, as the notice row says it: the last part of
// the BBS's name for it, a DOS path or a Linux one.
std::string FileNameOf(const BbsPath& path) {
    const std::size_t separator = path.Named.find_last_of("\\/");
    return separator == std::string::npos ? path.Named : path.Named.substr(separator + 1);
}

}  // namespace

BoardWatch::BoardWatch(FileWatch::Mode mode, std::optional<StoreOptions> history) : mode_(mode) {
    if (!history) return;
    // A follower never waits on another program's lock: what it cannot
    // write at once is set aside, what it cannot read is read at the next look.
    history->WaitMs = 0;
    keep_days_ = history->KeepDays;
    history_ = std::make_unique<BoardStore>(std::move(*history));
}

BoardWatch::~BoardWatch() {
    if (file_.Fd >= 0) CloseStatusFile(file_);
}

StatusRead BoardWatch::Open(std::int64_t now) {
    path_ = FindStatusFile();
    if (path_.Path.empty()) {
        StatusRead read;
        read.Problem = path_.Problem;
        return read;
    }
    StatusRead read = OpenStatusFile(file_, path_.Path);
    if (!read.Ok()) return read;
    ReadConfig();
    waiting_ = FindWaitingMessagesIn(config_);
    // Made (and a log of before taken in) before it is watched.
    if (history_) history_->Open();
    // Before the first read, so that no change after it goes unseen.
    StartWatch();
    read = ReadStatusRecords(file_);
    if (!read.Ok()) return read;
    ignored_said_ = read.Ignored() > 0;
    BoardUpdate first;
    Accept(read, now, first);
    // Cut short: being written, or to be told once it stays so.
    if (read.LeftOver() != 0) pending_ = true;
    StartHistory(now);
    return read;
}

StatusRead BoardWatch::Close() {
    watch_.reset();
    return CloseStatusFile(file_);
}

void BoardWatch::StartWatch() {
    // What changed between the old watch and the new one went unheard:
    // the file is read again.
    if (watch_) pending_ = true;
    watch_ = std::make_unique<FileWatch>(mode_);
    status_bit_ = watch_->WatchFile(path_.Path);
    config_bit_ = config_.Config.Path.empty() ? 0 : watch_->WatchFile(config_.Config.Path);
    messages_bit_ = waiting_.Directory.empty() ? 0 : watch_->WatchDirectory(waiting_.Directory);
    // A store whose directory is not there is not watched (it would turn
    // the whole watch to polling), only looked at.
    history_bit_ = 0;
    if (history_ && ::access(SplitPath(history_->Path()).Directory.c_str(), F_OK) == 0)
        for (const std::string& file : history_->FilesToWatch()) history_bit_ |= watch_->WatchFile(file);
}

void BoardWatch::ReadConfig() { config_ = ReadConfigRecord(); }

void BoardWatch::MarkWaiting() {
    for (std::size_t i = 0; i < nodes_.Nodes.size(); ++i)
        nodes_.Nodes[i].MessageWaiting =
            std::binary_search(waiting_.Nodes.begin(), waiting_.Nodes.end(), static_cast<int>(i + 1));
    MarkMessages();
}

void BoardWatch::MarkMessages() {
    for (std::size_t i = 0; i < nodes_.Nodes.size(); ++i) {
        const int node = static_cast<int>(i + 1);
        NodeState& state = nodes_.Nodes[i];
        auto pending = messages_.find(node);
        state.SentAt = pending == messages_.end() ? std::nullopt : std::optional<std::int64_t>(pending->second.SentAt);
        auto read = read_at_.find(node);
        state.ReadAt = read == read_at_.end() ? std::nullopt : std::optional<std::int64_t>(read->second);
    }
}

// The messages the history knows to wait, from the store's change mark
// on; one whose file went while no program looked was read then, at a
// time nobody knows.
void BoardWatch::StartHistory(std::int64_t now) {
    if (!history_) return;
    const StoreAnswer<std::int64_t> mark = history_->ChangeMark();
    StoreAnswer<std::vector<SentMessage>> waiting;
    if (mark.Ok()) waiting = history_->Waiting();
    if (!waiting.Ok() || !mark.Ok()) {
        HistoryTrouble(mark.Ok() ? waiting.Problem : mark.Problem, now);
        return;
    }
    HistoryTrouble(StoreProblem::None, now);
    history_started_ = true;
    history_mark_ = mark.Answer;
    if (const std::optional<StoreImport>& imported = history_->Imported()) said_ = ImportNotice(*imported);
    ForgetOld(now);
    for (const SentMessage& message : waiting.Answer) Track(message.Sent, now);
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (::access(it->second.Path.c_str(), F_OK) == 0) {
            ++it;
            continue;
        }
        history_->Mark({it->second.Id, std::nullopt, 0, MessageEvent::Read});
        it = messages_.erase(it);
    }
    MarkMessages();
}

// A history that cannot be had is told once, in the notice row, and
// looked at again a while later; one that comes right is followed again.
void BoardWatch::HistoryTrouble(StoreProblem problem, std::int64_t now) {
    history_again_at_.reset();
    if (problem == StoreProblem::None) {
        history_said_ = problem;
        return;
    }
    history_again_at_ = now + TroubleRetryMs;
    // A lock held for a moment is no trouble to tell.
    if (problem == history_said_ || problem == StoreProblem::Locked) return;
    history_said_ = problem;
    said_ = SplitPath(history_->Path()).Name + " " + StoreProblemWords(problem);
}

void BoardWatch::ForgetOld(std::int64_t now) {
    if (keep_days_ <= 0 || (forgot_at_ && now - *forgot_at_ < ForgetEveryMs)) return;
    forgot_at_ = now;
    const std::int64_t before = std::time(nullptr) - std::int64_t{keep_days_} * 86'400;
    // A few batches, the lock let go between them; the rest at the next time.
    for (int batch = 0; batch < 10 && history_->Forget(before).Answer == StoreForgetMost; ++batch) {
    }
}

// A message another program (or this one) sent: its node's message from
// now on.
void BoardWatch::Track(const SentEntry& sent, std::int64_t now) {
    if (!sent.Delivered() || sent.Path.empty()) return;
    const std::int64_t age_ms = std::max<std::int64_t>(0, std::time(nullptr) - sent.UnixTime) * 1000;
    messages_[sent.Node] = {sent.Id, sent.Path, now - age_ms, sent.UnixTime};
    read_at_.erase(sent.Node);
}

// The message of the node left the board's hands: read (the BBS showed it
// and removed the file) or replaced unseen, at the time the history has
// (none: nobody knows when). The caller marks the nodes anew once it has
// taken all that went.
void BoardWatch::Gone(int node, MessageEvent event, std::optional<std::int64_t> at_unix, std::int64_t now,
                      BoardUpdate& update) {
    auto pending = messages_.find(node);
    if (pending == messages_.end()) return;
    BoardEvent told;
    told.What = event == MessageEvent::Read ? BoardEvent::Kind::Read : BoardEvent::Kind::Replaced;
    told.UnixTime = at_unix.value_or(std::time(nullptr));
    told.Node = node;
    if (node >= 1 && static_cast<std::size_t>(node) <= nodes_.Nodes.size()) told.Record = nodes_.Nodes[node - 1].Record;
    if (event == MessageEvent::Read && at_unix) told.AfterMs = ReadAfterMs(pending->second.SentUnix, *at_unix);
    told.MessageId = pending->second.Id;
    update.Events.push_back(told);
    if (event == MessageEvent::Read) read_at_[node] = now;
    messages_.erase(pending);
}

// What changed in the store since the last look: messages other programs
// (or this one) sent, and messages another program saw read or replaced.
void BoardWatch::FollowHistory(std::int64_t now, BoardUpdate& update) {
    if (!history_) return;
    if (!history_started_) {
        StartHistory(now);
        if (!history_started_) return;
        update.History = true;
        // Its directory made since: watched from now on.
        if (history_bit_ == 0) StartWatch();
    }
    const StoreAnswer<BoardStore::Changes> changes = history_->ChangedSince(history_mark_);
    HistoryTrouble(changes.Problem, now);
    if (changes.Ok()) {
        if (!changes.Answer.Messages.empty()) ForgetOld(now);
        history_mark_ = changes.Answer.Mark;
        for (const SentMessage& message : changes.Answer.Messages) {
            update.History = true;
            const int node = message.Sent.Node;
            auto tracked = messages_.find(node);
            if (tracked != messages_.end() && tracked->second.Id == message.Sent.Id && !message.Waiting()) {
                const std::optional<EventEntry>& event = message.Read ? message.Read : message.Replaced;
                Gone(node, event->Event, event->Time ? std::optional<std::int64_t>(event->UnixTime) : std::nullopt,
                     now, update);
            } else if (message.Waiting()) {
                Track(message.Sent, now);
            }
        }
    }
    // A write another program set aside goes in once the lock is free,
    // which no write of the store may tell.
    if (!history_again_at_ && history_->SetAsideWaiting())
        history_again_at_ = now + TroubleRetryMs;
    // The BBS may have shown one already, before the store had it.
    FindRead(now, update);
    MarkMessages();
}

// A message whose file is gone was read: recorded by the first program to
// see it, and told here once, at the time the history has.
void BoardWatch::FindRead(std::int64_t now, BoardUpdate& update) {
    std::vector<int> read;
    for (const auto& [node, pending] : messages_)
        if (::access(pending.Path.c_str(), F_OK) != 0) read.push_back(node);
    for (int node : read) {
        const Pending pending = messages_[node];
        // The time as the history keeps it, in whole seconds, is the time
        // of the read for this program too.
        const std::string time = IsoTime(std::chrono::system_clock::now());
        std::optional<std::int64_t> at = ParseIsoTime(time);
        const StoreAnswer<BoardStore::Marked> marked = history_->Mark({pending.Id, time, at.value_or(0), MessageEvent::Read});
        if (marked.Ok() && marked.Answer == BoardStore::Marked::Already) {
            // Another program told it first: its time is the one told.
            const StoreAnswer<std::optional<SentMessage>> found = history_->Find(pending.Id);
            if (found.Ok() && found.Answer && found.Answer->Read) {
                const EventEntry& told = *found.Answer->Read;
                at = told.Time ? std::optional<std::int64_t>(told.UnixTime) : std::nullopt;
            }
        }
        Gone(node, MessageEvent::Read, at, now, update);
    }
    if (!read.empty()) MarkMessages();
}

bool BoardWatch::ScanWaiting() {
    WaitingMessages now = FindWaitingMessagesIn(config_);
    // A read message's "read" shows for a minute, then its place is free.
    for (auto it = read_at_.begin(); it != read_at_.end();)
        it = std::find(now.Nodes.begin(), now.Nodes.end(), it->first) != now.Nodes.end() ? read_at_.erase(it)
                                                                                           : std::next(it);
    const bool moved = now.Directory != waiting_.Directory;
    const bool changed = moved || now.Nodes != waiting_.Nodes;
    waiting_ = std::move(now);
    MarkWaiting();
    // Another directory is watched from now on.
    if (moved) StartWatch();
    return changed;
}

int BoardWatch::Fd(std::int64_t now) const {
    if (!watch_ || (pending_ && now < next_read_)) return -1;
    return watch_->Fd();
}

int BoardWatch::WaitMs(std::int64_t now) const {
    std::optional<std::int64_t> soonest;
    auto consider = [&](std::int64_t at) { soonest = std::min(soonest.value_or(at), at); };
    if (pending_) consider(next_read_);
    if (again_at_) consider(*again_at_);
    if (history_again_at_) consider(*history_again_at_);
    int watch = watch_ ? watch_->WaitMs() : -1;
    if (!soonest) return watch;
    const int until = static_cast<int>(std::clamp<std::int64_t>(*soonest - now, 0, BoardPace::SettleMs));
    return watch < 0 ? until : std::min(watch, until);
}

BoardUpdate BoardWatch::Follow(std::int64_t now) {
    BoardUpdate update;
    if (!watch_) return update;
    const FileWatch::Noticed noticed = watch_->Take();
    if (noticed.Replaced) {
        // The directory itself: everything is found anew.
        BbsPath found = FindStatusFile();
        if (!found.Path.empty()) path_ = found;
        ReadConfig();
        ScanWaiting();
        StartWatch();
        update.Waiting = true;
    } else if ((noticed.Changed & config_bit_) != 0) {
        ReadConfig();
        update.Waiting = ScanWaiting();
    } else if ((noticed.Changed & messages_bit_) != 0) {
        update.Waiting = ScanWaiting();
    }
    // Following the history looks for the messages read too.
    if ((noticed.Changed & history_bit_) != 0 || noticed.Replaced || (history_again_at_ && now >= *history_again_at_))
        FollowHistory(now, update);
    else if (update.Waiting)
        FindRead(now, update);
    if (!update.Events.empty()) update.Waiting = true;
    if (!said_.empty()) {
        update.Notice = said_;
        said_.clear();
    }
    if ((noticed.Changed & status_bit_) != 0 || noticed.Replaced) {
        pending_ = true;
        // Still being written: a file found short settles only once it
        // stays as it is.
        if (unsettled_since_) unsettled_since_ = now;
    }
    const bool due = (pending_ && now >= next_read_) || (again_at_ && now >= *again_at_);
    if (due) ReadNow(now, update);
    return update;
}

StatusRead BoardWatch::Reopen(const std::string& path) {
    StatusFile fresh;
    StatusRead read = OpenStatusFile(fresh, path);
    if (!read.Ok()) return read;
    CloseStatusFile(file_);
    file_ = fresh;
    return read;
}

// The file now under the name, another one renamed over it opened in its
// place; false, the trouble told, when there is none to read.
bool BoardWatch::FollowName(std::int64_t now, BoardUpdate& update) {
    const std::string named = FindFileAnyCase(path_.Path);
    if (::access(named.c_str(), F_OK) != 0) {
        Troubled(FileProblem::Missing, now, update);
        return false;
    }
    if (StillNamed(file_, named)) return true;
    StatusRead reopened = Reopen(named);
    if (reopened.Ok()) return true;
    Troubled(reopened.Problem, now, update);
    return false;
}

void BoardWatch::ReadNow(std::int64_t now, BoardUpdate& update) {
    pending_ = false;
    again_at_.reset();
    next_read_ = now + BoardPace::FrameMs;
    if (!FollowName(now, update)) return;
    StatusRead read = ReadStatusRecords(file_);
    if (!read.Ok()) {
        Troubled(read.Problem, now, update);
        return;
    }
    if (read.Size == 0 || read.LeftOver() != 0) {
        Unsettled(read, now, update);
        return;
    }
    unsettled_since_.reset();
    // The same size as before is the common write in place; another size
    // counts once a second read agrees.
    if (read.Size == size_ || (candidate_ && candidate_->Bytes == read.Bytes)) {
        candidate_.reset();
        Accept(read, now, update);
        return;
    }
    candidate_ = std::move(read);
    again_at_ = now + BoardPace::ConfirmMs;
}

// Empty or cut short: the writer may be at work. What stays so for a
// settle time, unchanged, is what the file holds.
void BoardWatch::Unsettled(const StatusRead& read, std::int64_t now, BoardUpdate& update) {
    candidate_.reset();
    if (!unsettled_since_ || read.Size != unsettled_size_) {
        unsettled_since_ = now;
        unsettled_size_ = read.Size;
    }
    if (now - *unsettled_since_ < BoardPace::SettleMs) {
        again_at_ = *unsettled_since_ + BoardPace::SettleMs;
        return;
    }
    unsettled_since_.reset();
    Accept(read, now, update);
    const std::string name = FileNameOf(path_);
    trouble_ = trouble_shown_ =
        read.Size == 0 ? name + " is empty"
                       : name + ": the last " + std::to_string(read.LeftOver()) + " bytes are not a whole record";
    brief_ = brief_shown_ = name + (read.Size == 0 ? " is empty" : " cut short");
    trouble_since_ = now;
    update.Trouble = true;
}

void BoardWatch::Troubled(FileProblem problem, std::int64_t now, BoardUpdate& update) {
    candidate_.reset();
    unsettled_since_.reset();
    const std::string trouble = FileNameOf(path_) + " " + ProblemWords(problem);
    if (trouble_ != trouble) {
        trouble_ = trouble;
        brief_ = FileNameOf(path_) + " " + ProblemBrief(problem);
        trouble_since_ = now;
    }
    if (trouble_shown_ != trouble_ && now - trouble_since_ >= BoardPace::SettleMs) {
        trouble_shown_ = trouble_;
        brief_shown_ = brief_;
        update.Trouble = true;
    }
    again_at_ = trouble_shown_ == trouble_ ? now + TroubleRetryMs : trouble_since_ + BoardPace::SettleMs;
}

void BoardWatch::Tell(BoardEvent::Kind kind, int node, const NodeRecord& record, BoardUpdate& update) const {
    BoardEvent event;
    event.What = kind;
    event.UnixTime = std::time(nullptr);
    event.Node = node;
    event.Record = record;
    update.Events.push_back(std::move(event));
}

// Who came, who left, who does something else now: each node's record as
// it was against the one read.
void BoardWatch::TellChanges(const std::vector<NodeRecord>& records, BoardUpdate& update) const {
    using Kind = BoardEvent::Kind;
    const std::size_t most = std::max(records.size(), nodes_.Nodes.size());
    for (std::size_t i = 0; i < most; ++i) {
        const NodeRecord none;
        const NodeRecord& before = i < nodes_.Nodes.size() ? nodes_.Nodes[i].Record : none;
        const NodeRecord& now = i < records.size() ? records[i] : none;
        const int node = static_cast<int>(i + 1);
        const bool was = Online(before), is = Online(now);
        if (was && (!is || before.Name != now.Name)) Tell(Kind::Offline, node, before, update);
        if (is && (!was || before.Name != now.Name)) Tell(Kind::Online, node, now, update);
        if (was && is && before.Name == now.Name && StatusTextOf(before) != StatusTextOf(now))
            Tell(Kind::Status, node, now, update);
    }
}

void BoardWatch::Accept(const StatusRead& read, std::int64_t now, BoardUpdate& update) {
    if (!trouble_shown_.empty()) update.Trouble = true;
    trouble_.clear();
    trouble_shown_.clear();
    brief_.clear();
    brief_shown_.clear();
    size_ = read.Size;
    if (read.Ignored() > 0 && !ignored_said_) {
        ignored_said_ = true;
        update.Notice = IgnoredNotice(FileNameOf(path_));
    }
    if (nodes_.Read && read.Bytes == raw_) return;
    // Only the records whose bytes differ are decoded again.
    const std::size_t count = read.Bytes.size() / NodeRecordSize, before = nodes_.Nodes.size();
    std::vector<NodeRecord> records(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * NodeRecordSize;
        if (i < before && at + NodeRecordSize <= raw_.size() &&
            std::memcmp(read.Bytes.data() + at, raw_.data() + at, NodeRecordSize) == 0) {
            records[i] = nodes_.Nodes[i].Record;
            continue;
        }
        NodeRecordBytes bytes;
        std::memcpy(bytes.data(), read.Bytes.data() + at, NodeRecordSize);
        records[i] = DecodeNodeRecord(bytes);
        if (i >= before || !(records[i] == nodes_.Nodes[i].Record)) update.Changed.push_back(static_cast<int>(i + 1));
    }
    const bool first = !nodes_.Read;
    if (!first) TellChanges(records, update);
    update.Chat = TakeRecords(nodes_, records, now);
    raw_ = read.Bytes;
    MarkWaiting();
    if (first) update.Changed.clear();
    update.Records = !first && (!update.Changed.empty() || count != before);
    for (int node : update.Chat) Tell(BoardEvent::Kind::Chat, node, records[static_cast<std::size_t>(node - 1)], update);
    for (int node : update.Chat) {
        auto rung = rung_.find(node);
        if (rung != rung_.end() && now - rung->second < BoardPace::BellQuietMs) continue;
        rung_[node] = now;
        update.Bell = true;
    }
}

}  // namespace quill
