// The board followed live: USERON.BBS, CONFIG.RA and the node message
// directory watched for the whole run, what every node was last seen as,
// the messages waiting, and what is wrong with the files meanwhile. For
// every screen and mode that follows the board; it never draws and never
// ends the run: the caller decides what a failure means.
//
// The BBS rewrites USERON.BBS at any moment and in any way: a record in
// place, a new file renamed over the old one, or the file cut to nothing
// and written again (DOS COPY, cat >, an editor's save). A change is a
// moment, not an error: a read that finds the file missing, empty, cut
// short or not yet whole keeps what was seen before and waits for the
// writer to finish: a file of another size counts once a second read agrees
// with it, one that stays short or missing for a second is what it is. The
// cost is bounded by the reader, not the writer: after a change, at most
// one read a frame (about 30 a second), the file's last state read within
// a frame of its last write.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/config.h"
#include "bbs/dos_path.h"
#include "bbs/history.h"
#include "bbs/node_message.h"
#include "bbs/node_table.h"
#include "bbs/status_file.h"
#include "runtime/file_watch.h"

namespace quill {

// The pace of the watch, in milliseconds.
namespace BoardPace {
inline constexpr int FrameMs = 33;      // the least time between two reads after a change
inline constexpr int ConfirmMs = 30;    // a file of another size is read again so long after
inline constexpr int SettleMs = 1000;   // a file that stays short or missing this long is what it is
inline constexpr int BellQuietMs = 10000;  // at most one bell a node this often
}  // namespace BoardPace

// What happened on the board, for the notices, the alerts and the
// programs that follow it.
struct BoardEvent {
    enum class Kind : std::uint8_t { Online, Offline, Status, Chat, Read, Replaced };
    Kind What = Kind::Online;
    std::int64_t UnixTime = 0;  // when it was seen
    int Node = 0;
    NodeRecord Record;  // the caller's record; for Offline the one who left
    // Read: how long after it was sent, from the history's times (every
    // program tells the same); none when that is not known.
    std::optional<std::int64_t> AfterMs;
    std::string MessageId;  // Read, Replaced
};

// What one look at the board found.
struct BoardUpdate {
    bool Records = false;       // a record shown differs from the one before, or the count of them
    std::vector<int> Changed;   // the nodes (from 1) whose record differs
    std::vector<int> Chat;      // the nodes whose caller has asked for a chat since the last look
    bool Bell = false;          // ring: a node among them has not rung for BellQuietMs
    bool Waiting = false;       // the messages waiting changed
    bool History = false;       // the history of sent messages changed
    bool Trouble = false;       // the trouble with the files began, changed or ended
    std::string Notice;         // a word to say once ("the records past node 999 are left out")
    std::vector<BoardEvent> Events;  // in the order they were seen
    bool Any() const {
        return Records || !Chat.empty() || Waiting || History || Trouble || !Notice.empty() || !Events.empty();
    }
};

class BoardWatch {
public:
    // The history is the board's store (bbs/board_store.h), followed for
    // the messages every program sends and what became of them: a message
    // read is told once, and recorded by the first program to see it.
    // None: no history is kept, and no message followed.
    explicit BoardWatch(FileWatch::Mode mode = FileWatch::Mode::Auto,
                        std::optional<StoreOptions> history = HistoryStoreOptions());
    ~BoardWatch();
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

    // Finds and opens USERON.BBS, starts the watch, then reads every record,
    // with which the later reads are compared. The read gives the path's or
    // the open's problem (the caller ends the run or reports it); a file cut
    // short or empty is taken as it is.
    StatusRead Open(std::int64_t now);
    // Ends the watch and closes the file; a close that fails says so.
    StatusRead Close();

    const BbsPath& Path() const { return path_; }
    const StatusFile& File() const { return file_; }
    const NodeTable& Nodes() const { return nodes_; }
    NodeTable& Nodes() { return nodes_; }
    const WaitingMessages& Waiting() const { return waiting_; }
    // The history the watch follows, for the screens that show it; nullptr
    // where none is kept. Its calls never wait on another program.
    BoardStore* History() const { return history_.get(); }
    // What is wrong with the files now, in the sysop's words; empty when
    // all is well. Said only once it has lasted a settle time.
    const std::string& Trouble() const { return trouble_shown_; }
    // The same in fewer words, for a place short of room: "USERON.BBS cut
    // short".
    const std::string& TroubleBrief() const { return brief_shown_; }

    // What a wait is to watch: the descriptor (-1 while the watch lets the
    // writer go on for a frame, or polls), and how long it may last at most
    // (-1: until the descriptor wakes).
    int Fd(std::int64_t now) const;
    int WaitMs(std::int64_t now) const;

    // Takes what the watch noticed and, when it is time, reads again.
    // Never blocks, never ends the run.
    BoardUpdate Follow(std::int64_t now);

private:
    void StartWatch();
    void ReadConfig();
    void MarkWaiting();
    bool ScanWaiting();
    StatusRead Reopen(const std::string& path);
    bool FollowName(std::int64_t now, BoardUpdate& update);
    void ReadNow(std::int64_t now, BoardUpdate& update);
    void Accept(const StatusRead& read, std::int64_t now, BoardUpdate& update);
    void Troubled(FileProblem problem, std::int64_t now, BoardUpdate& update);
    void Unsettled(const StatusRead& read, std::int64_t now, BoardUpdate& update);
    void StartHistory(std::int64_t now);
    void FollowHistory(std::int64_t now, BoardUpdate& update);
    void HistoryTrouble(StoreProblem problem, std::int64_t now);
    void ForgetOld(std::int64_t now);
    void Track(const SentEntry& sent, std::int64_t now);
    void FindRead(std::int64_t now, BoardUpdate& update);
    void Gone(int node, MessageEvent event, std::optional<std::int64_t> at_unix, std::int64_t now,
              BoardUpdate& update);
    void MarkMessages();
    void Tell(BoardEvent::Kind kind, int node, const NodeRecord& record, BoardUpdate& update) const;
    void TellChanges(const std::vector<NodeRecord>& records, BoardUpdate& update) const;

    FileWatch::Mode mode_;
    BbsPath path_;
    StatusFile file_;
    std::unique_ptr<FileWatch> watch_;
    FileWatch::Subjects status_bit_ = 0, config_bit_ = 0, messages_bit_ = 0;
    ConfigRead config_;
    WaitingMessages waiting_;
    NodeTable nodes_;

    // The last read taken: what every later read is compared with.
    std::string raw_;
    std::uint64_t size_ = 0;
    bool ignored_said_ = false;

    bool pending_ = false;          // a change noticed, not read yet
    std::int64_t next_read_ = 0;    // no read before this after a change
    std::optional<std::int64_t> again_at_;  // a look due whatever the watch hears
    std::optional<StatusRead> candidate_;  // of another size, to be read again
    // A file found short, empty or missing: since when, and what it was.
    std::optional<std::int64_t> unsettled_since_;
    std::uint64_t unsettled_size_ = 0;
    std::string trouble_;           // what is wrong now; said once it has lasted
    std::string trouble_shown_;
    std::string brief_, brief_shown_;
    std::int64_t trouble_since_ = 0;
    std::map<int, std::int64_t> rung_;  // node -> when its chat request last rang

    // The messages the history knows to wait, by node.
    struct Pending {
        std::string Id, Path;
        std::int64_t SentAt = 0;    // NowMs
        std::int64_t SentUnix = 0;  // as the history has it
    };
    std::unique_ptr<BoardStore> history_;
    bool history_started_ = false;  // the messages that wait are known
    std::int64_t history_mark_ = 0;  // the store's changes seen up to
    // A look at the history due whatever the watch hears: one that could
    // not be had, or a write set aside that the store has not taken in.
    std::optional<std::int64_t> history_again_at_;
    StoreProblem history_said_ = StoreProblem::None;  // the problem told last
    int keep_days_ = 0;                    // the messages that no longer wait are kept so long
    std::optional<std::int64_t> forgot_at_;  // when those past it were last forgotten
    FileWatch::Subjects history_bit_ = 0;
    std::map<int, Pending> messages_;
    std::map<int, std::int64_t> read_at_;  // node -> when its message was read (NowMs)
    std::string said_;  // to say at the next look
};

}  // namespace quill
