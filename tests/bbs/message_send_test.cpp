// The one send: the outcome node by node, the history it keeps, and the
// notes every sender gives of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/message_send.h"
#include "support/bbs_files.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

StoreOptions StoreAt(const std::string& path) {
    StoreOptions options;
    options.Path = path;
    return options;
}

// Nanoseconds since the epoch on the system clock, so that the value can be compared directly with
// a delivery's WrittenNs.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Fills just the fields that tell the note cases apart; Caller, Path and Why keep their defaults,
// so no expected note may depend on them.
NodeDelivery Delivered(int node, CallerNow on) {
    NodeDelivery delivery;
    delivery.Node = node;
    delivery.Sent = true;
    delivery.On = on;
    return delivery;
}

}  // namespace

TEST(SendNotes, EachSenderIsToldWhereTheMessageWaits) {
    const NodeDelivery failed{};  // not sent: nothing waits
    struct Case {
        const char* What;
        std::vector<NodeDelivery> Nodes;
        bool Recorded;
        std::size_t Width;
        std::vector<std::string> Notes;
    };
    // Width chooses the wording and does not cut the text. The listed sentence for nodes 2 and 5
    // has 67 characters, so it fits in 70 but not in 40; the counted one that takes its place has
    // 64 and is still given whole. npos stands for no limit.
    const std::vector<Case> cases = {
        {"a caller on every node", {Delivered(1, CallerNow::Caller), Delivered(2, CallerNow::Unknown)}, true,
         std::string::npos, {}},
        {"one idle node", {Delivered(1, CallerNow::Caller), Delivered(4, CallerNow::NoCaller)}, true,
         std::string::npos, {"Node 4 has no caller now: the message waits for the next one."}},
        {"idle nodes listed",
         {Delivered(2, CallerNow::NoCaller), Delivered(5, CallerNow::NoCaller), failed}, true, 70,
         {"Nodes 2, 5 have no caller now: the messages wait for the next ones."}},
        {"idle nodes counted where the list is too wide",
         {Delivered(2, CallerNow::NoCaller), Delivered(5, CallerNow::NoCaller)}, true, 40,
         {"2 nodes have no caller now: the messages wait for the next ones."}},
        {"no record, and the history not written",
         {Delivered(3, CallerNow::NoCaller), Delivered(9, CallerNow::NoRecord), Delivered(12, CallerNow::NoRecord)},
         false, std::string::npos,
         {"Node 3 has no caller now: the message waits for the next one.",
          "Nodes 9, 12 have no record in USERON.BBS: the messages wait for callers.",
          "The history could not be written."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SendOutcome outcome;
        // Nodes and Recorded are set by hand, so the notes are checked without a board or a store.
        outcome.Nodes = c.Nodes;
        outcome.Recorded = c.Recorded;
        EXPECT_EQ(SendNotes(outcome, c.Width), c.Notes);
    }
}

// Node 1 has a caller, node 2 none, node 7 no record; node 5's message
// cannot be written. Each outcome is kept in the history as it was told,
// with the bytes its file was given and when.
TEST(SendToNodes, EachNodesOutcomeIsToldAndKept) {
    TempDir bbs, state;
    // A record's place in the file is its node number. Five records make node 5 known but without
    // a caller, while node 7 lies past the end and so has no record.
    bbs.Write("USERON.BBS", EncodeUserOnFile({NodeRecord{"Ann Arbor", "Ann", 9600, "Here", 0, 0, "", 1},
                                              NodeRecord{}, NodeRecord{}, NodeRecord{}, NodeRecord{}}));
    // A directory under the very name of the message file makes the write to node 5 fail, whatever
    // rights the test runs with.
    std::filesystem::create_directories(bbs.Path / "msg" / "NODE5.RA");
    bbs.Write("CONFIG.RA", ConfigRecord(bbs.File("msg")));
    // SendToNodes is given no board path, so RA has to point at the directory with CONFIG.RA and
    // USERON.BBS before the first send.
    EnvironmentScope ra({{"RA", bbs.Path.string()}});
    BoardStore history(StoreAt(state.File("board.db")));
    const std::int64_t before = NowNs();
    const SendOutcome outcome = SendToNodes(AddresseesOf({1, 2, 5, 7}), {"Hello", "\x84"}, "shell", &history);
    // An assertion that ends the test, because the loop below indexes Nodes by the rows of the
    // table.
    ASSERT_EQ(outcome.Nodes.size(), 4u);
    EXPECT_FALSE(outcome.AllSent());
    // Recorded speaks of the history alone: it stays true although node 5 got nothing, as the
    // failure itself was kept.
    EXPECT_TRUE(outcome.Recorded);
    const std::string msg = bbs.File("msg");
    // The rows stand in the order of the addressees, which both the outcome and the history must
    // keep.
    const struct {
        int Node;
        bool Sent;
        CallerNow On;
        const char* Caller;
        std::string Reason;
    } want[] = {
        {1, true, CallerNow::Caller, "Ann Arbor", ""},
        {2, true, CallerNow::NoCaller, "", ""},
        {5, false, CallerNow::NoCaller, "", "cannot write " + msg + "/NODE5.RA: not a regular file"},
        {7, true, CallerNow::NoRecord, "", ""},
    };
    // Asks for more than the four expected, so an entry too many would show in the size check as
    // well.
    const std::vector<SentMessage> kept = history.Newest(10).Answer;
    ASSERT_EQ(kept.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].Node);
        const NodeDelivery& got = outcome.Nodes[i];
        EXPECT_EQ(got.Node, want[i].Node);
        EXPECT_EQ(got.Sent, want[i].Sent);
        EXPECT_EQ(got.On, want[i].On);
        EXPECT_EQ(got.Caller, want[i].Caller);
        EXPECT_EQ(got.Why.Whole(), want[i].Reason);
        // The path is told for node 5 too, though nothing was written there.
        EXPECT_EQ(got.Path, msg + "/NODE" + std::to_string(want[i].Node) + ".RA");
        if (got.Sent) {
            EXPECT_EQ(bbs.Read("msg/NODE" + std::to_string(want[i].Node) + ".RA"), outcome.Bytes);
            EXPECT_GE(got.WrittenNs, before);
        }

        const SentEntry& entry = kept[i].Sent;
        EXPECT_EQ(entry.Node, want[i].Node);
        EXPECT_EQ(entry.Result, want[i].Sent ? SendResult::Sent : SendResult::NotSent);
        EXPECT_EQ(entry.Path, got.Path.str());
        // Tests the first character of the expected name: "Ann Arbor" gives a value, while ""
        // gives nullopt, since the history keeps an absent caller as no value rather than as empty
        // text.
        EXPECT_EQ(entry.Caller, *want[i].Caller ? std::optional<std::string>(want[i].Caller) : std::nullopt);
        EXPECT_EQ(entry.Reason, want[i].Reason);
        EXPECT_EQ(entry.Via, "shell");
        EXPECT_EQ(entry.Time, kept[0].Sent.Time) << "one time for the whole send";
        // The byte 0x84 is a-umlaut in code page 437; the history holds the lines as UTF-8, where
        // it becomes C3 A4.
        EXPECT_EQ(entry.Lines, (std::vector<std::string>{"Hello", "\xC3\xA4"}));
        // The file's bytes are looked up by the entry's id; a message that was not sent has none,
        // which differs from having empty ones.
        EXPECT_EQ(history.Bytes(entry.Id).Answer, got.Sent ? std::optional<std::string>(outcome.Bytes) : std::nullopt);
    }
    // Node 1 has a caller and node 5 was not sent to, so neither gets a note. A single node takes
    // the singular wording.
    EXPECT_EQ(SendNotes(outcome),
              (std::vector<std::string>{"Node 2 has no caller now: the message waits for the next one.",
                                        "Node 7 has no record in USERON.BBS: the message waits for a caller."}));

    // Sent again: each message that waited is replaced, unseen.
    const SendOutcome again = SendToNodes(AddresseesOf({1, 2}), {"Again"}, "web", &history);
    // The six entries come oldest first: 0 to 3 are nodes 1, 2, 5 and 7 of the first send, 4 and 5
    // are nodes 1 and 2 of this one.
    const std::vector<SentMessage> now = history.Newest(6).Answer;
    EXPECT_TRUE(now[0].Replaced && now[1].Replaced);
    EXPECT_FALSE(now[2].Replaced) << "never sent";
    // The two sides of a replacement are kept apart: the older entry is marked Replaced, while the
    // newer one's Result says that it overwrote an unseen message and now waits itself.
    EXPECT_EQ(now[4].Sent.Result, SendResult::ReplacedUnseen);
    EXPECT_TRUE(now[4].Waiting());
}

// A history that cannot take the send: the messages go out all the same,
// and the sender is told, with the store's own reason.
TEST(SendToNodes, AHistoryThatCannotBeWrittenNeverStopsASend) {
    TempDir bbs, state;
    bbs.Write("USERON.BBS", EncodeUserOnFile({NodeRecord{"Ann Arbor", "Ann", 9600, "Here", 0, 0, "", 1}}));
    std::filesystem::create_directories(bbs.Path / "msg");
    bbs.Write("CONFIG.RA", ConfigRecord(bbs.File("msg")));
    EnvironmentScope ra({{"RA", bbs.Path.string()}});
    // Must be in place before the store is given the path, so that it meets a file that is no
    // database.
    state.Write("board.db", "this is no database, and it stays as it is");
    BoardStore history(StoreAt(state.File("board.db")));
    const SendOutcome outcome = SendToNodes(AddresseesOf({1}), {"Hello"}, "shell", &history);
    EXPECT_TRUE(outcome.AllSent());
    EXPECT_TRUE(bbs.Exists("msg/NODE1.RA"));
    EXPECT_FALSE(outcome.Recorded);
    EXPECT_EQ(outcome.HistoryProblem, StoreProblem::Damaged);
    // The one node has a caller and needs no note, so this comes from the failed history alone.
    EXPECT_EQ(SendNotes(outcome).back(), "The history could not be written.");
    // The store must leave a file it cannot read untouched, neither repairing it nor starting a
    // new one over it.
    EXPECT_EQ(state.Read("board.db"), "this is no database, and it stays as it is");

    const SendOutcome unkept = SendToNodes(AddresseesOf({1}), {"Hello"}, "shell", nullptr);
    EXPECT_TRUE(unkept.Recorded) << "no history kept is no failure";
}

}  // namespace quill
