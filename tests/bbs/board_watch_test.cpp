// The board followed live, on real files and a clock the test sets: what
// a rewrite in any of the BBS's ways shows, when the watch reads, and what
// it tells of files that are not right for a while.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbs/board_events.h"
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

// The messages the history knows: one sent waits until its file goes,
// then is read, told once and written into the history, with how long
// after it was sent from the history's own times; a second program that
// learns of the read from the history tells the same figure.
TEST(BoardWatchHistory, AMessageSentWaitsUntilReadAndIsToldOnce) {
    TempDir bbs, state;
    EnvironmentScope ra({{"RA", bbs.Path.string()}});
    std::filesystem::create_directory(bbs.Path / "msg");
    bbs.Write("CONFIG.RA", EncodeConfigRecord(bbs.File("msg")));
    bbs.Write("USERON.BBS", EncodeUserOnFile({NamedCaller("Ann"), NamedCaller("Bob")}));
    const HistoryLog log{state.File("sent.jsonl")};
    BoardWatch watch(FileWatch::Mode::Auto, log), other(FileWatch::Mode::Auto, log);
    std::int64_t now = 1000;
    ASSERT_TRUE(watch.Open(now).Ok());
    ASSERT_TRUE(other.Open(now).Ok());

    bbs.Write("msg/NODE2.RA", "hello");
    SentEntry sent;
    sent.Id = "m1";
    sent.Time = IsoTime(std::chrono::system_clock::now() - std::chrono::seconds(5));
    sent.UnixTime = *ParseIsoTime(sent.Time);
    sent.Node = 2;
    sent.Path = bbs.File("msg/NODE2.RA");
    ASSERT_TRUE(AppendHistory(log, SentLine(sent)));
    watch.Follow(now);
    other.Follow(now);
    EXPECT_TRUE(watch.Nodes().Nodes[1].SentAt);
    EXPECT_TRUE(watch.Nodes().Nodes[1].MessageWaiting);

    now += 100;
    std::filesystem::remove(bbs.Path / "msg" / "NODE2.RA");
    const BoardUpdate update = watch.Follow(now);
    ASSERT_EQ(update.Events.size(), 1u);
    const BoardEvent& read = update.Events[0];
    EXPECT_EQ(read.What, BoardEvent::Kind::Read);
    EXPECT_EQ(read.Node, 2);
    EXPECT_EQ(read.Record.Name, "Bob");
    EXPECT_TRUE(watch.Nodes().Nodes[1].ReadAt);
    HistoryRead history = ReadHistory(log);
    ASSERT_EQ(history.Messages.size(), 1u);
    ASSERT_TRUE(history.Messages[0].Read);
    ASSERT_TRUE(read.AfterMs);
    EXPECT_GE(*read.AfterMs, 5000);
    EXPECT_EQ(*read.AfterMs, ReadAfterMs(sent.UnixTime, history.Messages[0].Read->UnixTime));
    EXPECT_EQ(read.UnixTime, history.Messages[0].Read->UnixTime);
    EXPECT_TRUE(watch.Follow(now + 100).Events.empty()) << "told once";

    const BoardUpdate learnt = other.Follow(now + 200);
    ASSERT_EQ(learnt.Events.size(), 1u);
    EXPECT_EQ(EventJson(learnt.Events[0]), EventJson(read));
}

}  // namespace quill
