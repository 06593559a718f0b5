// The board followed live, on real files and a clock the test sets: what
// a rewrite in any of the BBS's ways shows, when the watch reads, and what
// it tells of files that are not right for a while.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbs/board_events.h"
#include "bbs/board_store.h"
#include "bbs/board_watch.h"
#include "bbs/config.h"
#include "bbs/history.h"
#include "support/bbs_files.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

class BoardWatchTest : public ::testing::Test {
protected:
    BoardWatchTest() : Ra({{"RA", Bbs.Path.string()}}) {
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", EncodeConfigRecord(Bbs.File("msg")));
    }
    std::string StatusPath() const { return Bbs.File("USERON.BBS"); }
    // The ways the BBS writes the file.
    void Truncate() const { std::ofstream(StatusPath(), std::ios::binary | std::ios::trunc); }
    void WriteWhole(const std::vector<NodeRecord>& nodes) const {
        std::ofstream(StatusPath(), std::ios::binary | std::ios::trunc) << EncodeUserOnFile(nodes);
    }
    void WriteBytes(const std::string& bytes) const {
        std::ofstream(StatusPath(), std::ios::binary | std::ios::trunc) << bytes;
    }
    void RenameOver(const std::vector<NodeRecord>& nodes) const {
        Bbs.Write("USERON.NEW", EncodeUserOnFile(nodes));
        std::filesystem::rename(Bbs.Path / "USERON.NEW", StatusPath());
    }
    void Start(const std::vector<NodeRecord>& nodes) {
        WriteWhole(nodes);
        ASSERT_TRUE(Watch.Open(Now).Ok());
    }
    // Lets the clock go on past every pause the watch asked for, following
    // it as a wait would, and gives what the looks found together.
    BoardUpdate Settle(int ms = BoardPace::SettleMs + 100) {
        BoardUpdate all;
        const std::int64_t until = Now + ms;
        for (;;) {
            BoardUpdate update = Watch.Follow(Now);
            all.Records = all.Records || update.Records;
            all.Changed.insert(all.Changed.end(), update.Changed.begin(), update.Changed.end());
            all.Chat.insert(all.Chat.end(), update.Chat.begin(), update.Chat.end());
            all.Bell = all.Bell || update.Bell;
            all.Waiting = all.Waiting || update.Waiting;
            all.Trouble = all.Trouble || update.Trouble;
            if (!update.Notice.empty()) all.Notice = update.Notice;
            const int wait = Watch.WaitMs(Now);
            if (Now >= until || wait < 0) break;
            Now = std::min<std::int64_t>(until, Now + std::max(wait, 1));
        }
        return all;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const NodeState& node : Watch.Nodes().Nodes) names.push_back(node.Record.Name.str());
        return names;
    }

    TempDir Bbs;
    EnvironmentScope Ra;
    BoardWatch Watch;
    std::int64_t Now = 1000;
};

}  // namespace

// Cut to nothing and written again with the same bytes, in every way a
// writer goes about it: nothing has changed, nothing is told.
TEST_F(BoardWatchTest, ARewriteOfTheSameBytesChangesNothing) {
    const std::vector<NodeRecord> nodes{NamedCaller("Ann", 1), NamedCaller("Bob")};
    Start(nodes);
    Now += 60000;
    for (int round = 0; round < 3; ++round) {
        Truncate();
        BoardUpdate empty = Settle(200);  // the writer pauses with the file empty
        EXPECT_FALSE(empty.Any());
        EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
        WriteWhole(nodes);
        EXPECT_FALSE(Settle().Any());
        RenameOver(nodes);
        EXPECT_FALSE(Settle().Any());
    }
    EXPECT_FALSE(Watch.Nodes().Nodes[0].ChangedAt) << "since restarted";
    EXPECT_EQ(Watch.Trouble(), "");
}

// A file written in pieces (a record at a time after the cut) shows only
// once it is whole; what it was in between is never taken.
TEST_F(BoardWatchTest, AFileWrittenInPiecesIsTakenOnceWhole) {
    Start({NamedCaller("Ann"), NamedCaller("Bob"), NamedCaller("Cy")});
    const std::string whole = EncodeUserOnFile({NamedCaller("Ann"), NamedCaller("Bob", 1), NamedCaller("Cy")});
    Truncate();
    EXPECT_FALSE(Settle(50).Any());
    WriteBytes(whole.substr(0, NodeRecordSize + 100));  // cut short
    EXPECT_FALSE(Settle(50).Any());
    WriteBytes(whole.substr(0, 2 * NodeRecordSize));  // whole records, but not all: another size
    BoardUpdate early = Watch.Follow(Now);
    EXPECT_FALSE(early.Records) << "another size counts once a second read agrees";
    WriteBytes(whole);
    BoardUpdate done = Settle();
    EXPECT_TRUE(done.Records);
    EXPECT_EQ(done.Changed, std::vector<int>{2});
    EXPECT_EQ(done.Chat, std::vector<int>{2});
    EXPECT_TRUE(done.Bell);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
}

// After a read, the next one waits out the frame: a storm of writes costs
// one read a frame, and the last write is read within one.
TEST_F(BoardWatchTest, ReadsAreAFrameApart) {
    Start({NamedCaller("Ann")});
    WriteWhole({NamedCaller("one")});
    EXPECT_TRUE(Watch.Follow(Now).Records);
    WriteWhole({NamedCaller("two")});
    BoardUpdate within = Watch.Follow(Now + 10);
    EXPECT_FALSE(within.Records);
    EXPECT_EQ(Watch.Fd(Now + 10), -1) << "the descriptor is let be until the frame is over";
    EXPECT_EQ(Watch.WaitMs(Now + 10), BoardPace::FrameMs - 10);
    BoardUpdate after = Watch.Follow(Now + BoardPace::FrameMs);
    EXPECT_TRUE(after.Records);
    EXPECT_EQ(Names(), std::vector<std::string>{"two"});
    EXPECT_GE(Watch.Fd(Now + BoardPace::FrameMs), 0);
    EXPECT_EQ(Watch.WaitMs(Now + BoardPace::FrameMs), -1) << "a still file is waited on without a limit";
}

// A caller whose flag stays set through rewrites asks once; one whose flag
// goes on and off rings at most once in the quiet time.
TEST_F(BoardWatchTest, AChatRequestRingsOnceAndATogglingFlagSeldom) {
    Start({NamedCaller("Ann"), NamedCaller("Bob")});
    WriteWhole({NamedCaller("Ann", 1), NamedCaller("Bob")});
    BoardUpdate asked = Settle();
    EXPECT_EQ(asked.Chat, std::vector<int>{1});
    EXPECT_TRUE(asked.Bell);
    RenameOver({NamedCaller("Ann", 1), NamedCaller("Bob")});
    EXPECT_TRUE(Settle().Chat.empty()) << "the same request";
    int bells = 0;
    for (int toggle = 0; toggle < 40; ++toggle) {
        WriteWhole({NamedCaller("Ann", toggle % 2 == 0 ? 0 : 1), NamedCaller("Bob")});
        Now += 50;
        if (Settle(50).Bell) ++bells;
    }
    EXPECT_EQ(bells, 0) << "within ten seconds of the first bell";
    Now += BoardPace::BellQuietMs;
    WriteWhole({NamedCaller("Ann"), NamedCaller("Bob")});
    Settle();
    WriteWhole({NamedCaller("Ann", 1), NamedCaller("Bob")});
    EXPECT_TRUE(Settle().Bell);
}

// A file that stays missing, not a file, or unreadable is told once it has
// lasted, and the watch goes on until it is right again.
TEST_F(BoardWatchTest, FilesNotRightForAWhileAreToldUntilRight) {
    Start({NamedCaller("Ann")});
    struct Case {
        const char* What;
        std::function<void()> Break;
        std::string Told;
    };
    const std::string fifo = Bbs.File("fifo");
    std::vector<Case> cases = {
        {"removed", [this] { std::filesystem::remove(StatusPath()); }, "USERON.BBS not found"},
        {"a directory in its place",
         [this] {
             std::filesystem::remove(StatusPath());
             std::filesystem::create_directory(StatusPath());
         },
         "USERON.BBS not a regular file"},
        {"a FIFO renamed over it",
         [this, fifo] {
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             std::filesystem::rename(fifo, StatusPath());
         },
         "USERON.BBS not a regular file"},
        {"left empty", [this] { Truncate(); }, "USERON.BBS is empty"},
    };
    if (::geteuid() != 0)
        cases.push_back({"made unreadable", [this] { ::chmod(StatusPath().c_str(), 0); }, "USERON.BBS not readable"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Break();
        BoardUpdate told = Settle();
        EXPECT_TRUE(told.Trouble);
        EXPECT_EQ(Watch.Trouble(), c.Told);
        std::filesystem::remove_all(StatusPath());
        RenameOver({NamedCaller("right again")});
        BoardUpdate right = Settle();
        EXPECT_TRUE(right.Trouble);
        EXPECT_EQ(Watch.Trouble(), "");
        EXPECT_EQ(Names(), std::vector<std::string>{"right again"});
        WriteWhole({NamedCaller("Ann")});
        Settle();
    }
}

// The BBS's directory replaced under a running watch: removed and made
// again, or renamed away with another in its place.
TEST_F(BoardWatchTest, TheDirectoryReplacedIsFollowed) {
    Start({NamedCaller("Ann")});
    const std::filesystem::path home = Bbs.Path;
    std::filesystem::rename(home, home.string() + ".old");
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(home / "msg");
    WriteWhole({NamedCaller("in the new one")});
    Bbs.Write("CONFIG.RA", EncodeConfigRecord(Bbs.File("msg")));
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"in the new one"});
    // The new directory's files are followed from now on.
    WriteWhole({NamedCaller("written there")});
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"written there"});
    std::filesystem::remove_all(home.string() + ".old");
}

// The messages waiting come and go as the BBS shows them; CONFIG.RA
// naming another directory moves the watch there.
TEST_F(BoardWatchTest, TheMessagesWaitingAreFollowed) {
    Start({NamedCaller("Ann"), NamedCaller("Bob")});
    Bbs.Write("msg/NODE2.RA", "hello");
    EXPECT_TRUE(Settle().Waiting);
    EXPECT_EQ(Watch.Waiting().Nodes, std::vector<int>{2});
    EXPECT_TRUE(Watch.Nodes().Nodes[1].MessageWaiting);
    std::filesystem::remove(Bbs.Path / "msg" / "NODE2.RA");
    EXPECT_TRUE(Settle().Waiting);
    EXPECT_FALSE(Watch.Nodes().Nodes[1].MessageWaiting);

    std::filesystem::create_directory(Bbs.Path / "other");
    Bbs.Write("other/NODE1.RA", "hi");
    Bbs.Write("CONFIG.RA", EncodeConfigRecord(Bbs.File("other")));
    EXPECT_TRUE(Settle().Waiting);
    EXPECT_EQ(Watch.Waiting().Nodes, std::vector<int>{1});
    Bbs.Write("other/NODE2.RA", "hi");
    EXPECT_TRUE(Settle().Waiting);
    EXPECT_EQ(Watch.Waiting().Nodes, (std::vector<int>{1, 2}));
}

// Records past the highest node are never read; that is said once.
TEST_F(BoardWatchTest, RecordsPastTheHighestNodeAreSaidOnce) {
    Start({NamedCaller("Ann")});
    std::string many = EncodeUserOnFile({NamedCaller("Ann")});
    for (std::size_t i = 1; i < MostRecords + 3; ++i) many += EncodeUserOnFile({NamedCaller("x")});
    WriteBytes(many);
    BoardUpdate update = Settle();
    EXPECT_EQ(update.Notice, "USERON.BBS: the records past node 999 are left out");
    EXPECT_EQ(Watch.Nodes().Nodes.size(), MostRecords);
    many[0] = 2;
    WriteBytes(many);
    EXPECT_EQ(Settle().Notice, "");
}

}  // namespace quill

namespace quill {

// A board of two callers and its history in a database of the test's
// own, a sender standing for another program.
class BoardWatchHistory : public ::testing::Test {
protected:
    BoardWatchHistory() : Ra({{"RA", Bbs.Path.string()}}) {
        std::filesystem::create_directory(Bbs.Path / "msg");
        Bbs.Write("CONFIG.RA", EncodeConfigRecord(Bbs.File("msg")));
        Bbs.Write("USERON.BBS", EncodeUserOnFile({NamedCaller("Ann"), NamedCaller("Bob")}));
    }
    static StoreOptions At(const std::string& path) {
        StoreOptions place;
        place.Path = path;
        return place;
    }
    // A message to the node sent the seconds before now, its file there; its id.
    std::string Sent(int node, std::int64_t seconds_ago = 0) {
        std::vector<NewMessage> batch(1);
        SentEntry& sent = batch[0].Sent;
        const auto when = std::chrono::system_clock::now() - std::chrono::seconds(seconds_ago);
        sent.Time = IsoTime(when);
        sent.UnixTime = *ParseIsoTime(sent.Time);
        sent.Node = node;
        sent.Path = Bbs.File("msg/NODE" + std::to_string(node) + ".RA");
        batch[0].Bytes = "hello";
        batch[0].DeliveredNs = sent.UnixTime * 1'000'000'000;
        Bbs.Write("msg/NODE" + std::to_string(node) + ".RA", "hello");
        EXPECT_EQ(Sender.Record(batch), StoreProblem::None);
        return sent.Id;
    }

    TempDir Bbs, State;
    EnvironmentScope Ra;
    StoreOptions Place = At(State.File("board.db"));
    BoardStore Sender{Place};
};

// The messages the history knows: one another program sends waits until
// its file goes, then is read, told once and recorded once, with how long
// after it was sent from the history's own times; a second follower that
// sees the same file go tells the same figure, and records nothing more.
TEST_F(BoardWatchHistory, AMessageSentWaitsUntilReadAndIsToldOnce) {
    BoardWatch watch(FileWatch::Mode::Auto, Place), other(FileWatch::Mode::Auto, Place);
    std::int64_t now = 1000;
    ASSERT_TRUE(watch.Open(now).Ok());
    ASSERT_TRUE(other.Open(now).Ok());

    const std::string id = Sent(2, 5);
    const std::int64_t sent_unix = Sender.Find(id).Answer.value().Sent.UnixTime;
    EXPECT_TRUE(watch.Follow(now).History);
    other.Follow(now);
    EXPECT_TRUE(watch.Nodes().Nodes[1].SentAt);
    EXPECT_TRUE(watch.Nodes().Nodes[1].MessageWaiting);
    const std::int64_t mark = Sender.ChangeMark().Answer;

    now += 100;
    std::filesystem::remove(Bbs.Path / "msg" / "NODE2.RA");
    const BoardUpdate update = watch.Follow(now);
    ASSERT_EQ(update.Events.size(), 1u);
    const BoardEvent& read = update.Events[0];
    EXPECT_EQ(read.What, BoardEvent::Kind::Read);
    EXPECT_EQ(read.Node, 2);
    EXPECT_EQ(read.Record.Name, "Bob");
    EXPECT_EQ(read.MessageId, id);
    EXPECT_TRUE(watch.Nodes().Nodes[1].ReadAt);
    const SentMessage kept = Sender.Find(id).Answer.value();
    ASSERT_TRUE(kept.Read);
    ASSERT_TRUE(read.AfterMs);
    EXPECT_GE(*read.AfterMs, 5000);
    EXPECT_EQ(*read.AfterMs, ReadAfterMs(sent_unix, kept.Read->UnixTime));
    EXPECT_EQ(read.UnixTime, kept.Read->UnixTime);
    EXPECT_TRUE(watch.Follow(now + 100).Events.empty()) << "told once";

    const BoardUpdate learnt = other.Follow(now + 200);
    ASSERT_EQ(learnt.Events.size(), 1u);
    EXPECT_EQ(EventJson(learnt.Events[0]), EventJson(read));
    EXPECT_EQ(Sender.ChangedSince(mark).Answer.Mark, mark + 1) << "one reading, recorded once";
}

// A message whose file went while no program followed the board was read
// then, at a time nobody knows: the next follower finds it so at its start.
TEST_F(BoardWatchHistory, AMessageReadWhileNobodyFollowedIsFoundAtTheStart) {
    const std::string gone = Sent(1), there = Sent(2);
    std::filesystem::remove(Bbs.Path / "msg" / "NODE1.RA");

    BoardWatch watch(FileWatch::Mode::Auto, Place);
    ASSERT_TRUE(watch.Open(1000).Ok());
    EXPECT_FALSE(watch.Nodes().Nodes[0].SentAt);
    EXPECT_TRUE(watch.Nodes().Nodes[1].SentAt) << "still waiting";
    const SentMessage read = Sender.Find(gone).Answer.value();
    ASSERT_TRUE(read.Read);
    EXPECT_FALSE(read.Read->Time);
    EXPECT_TRUE(Sender.Find(there).Answer.value().Waiting());
}

// A history kept so many days: a follower forgets at its start what was
// sent before and no longer waits; what still waits stays however old.
TEST_F(BoardWatchHistory, MessagesPastTheDaysKeptAreForgottenButNotThoseThatWait) {
    constexpr std::int64_t Day = 86'400;
    const std::string old_read = Sent(1, 40 * Day);
    ASSERT_TRUE(Sender.Mark({old_read, std::nullopt, 0, MessageEvent::Read}).Ok());
    const std::string old_waiting = Sent(2, 40 * Day);
    const std::string recent = Sent(1, 3 * Day);
    ASSERT_TRUE(Sender.Mark({recent, std::nullopt, 0, MessageEvent::Read}).Ok());

    Place.KeepDays = 30;
    BoardWatch watch(FileWatch::Mode::Auto, Place);
    ASSERT_TRUE(watch.Open(1000).Ok());
    std::vector<std::string> kept;
    for (const SentMessage& message : Sender.Newest(10).Answer) kept.push_back(message.Sent.Id);
    EXPECT_EQ(kept, (std::vector<std::string>{old_waiting, recent}));
    EXPECT_TRUE(watch.Nodes().Nodes[1].SentAt) << "still followed";
}

}  // namespace quill
