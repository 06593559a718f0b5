// What the monitor keeps of every node: the chat requests that appear
// between two reads, and the "since" of a record as the clock goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/node_table.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

// These tests feed successive reads of node records, each with its time in milliseconds, into a
// NodeTable and check what it makes of the differences. The first read sets the baseline; later
// ones report nodes whose chat request is new and stamp ChangedAt on records that differ.
// SinceText and UntilSinceChanges then work from that stamp and the current time, so a display
// knows what to show and when to refresh it.
TEST(NodeTable, AChatRequestCountsOnceWhenItAppears) {
    const NodeRecord idle;
    NodeRecord idle_with_stale_flag;
    // A flag of 1 in a record with no caller, to show that the flag alone is not enough.
    idle_with_stale_flag.WantsChat = 1;
    struct Case {
        const char* What;
        std::vector<NodeRecord> Before, After;
        // Node numbers count from 1, so the second record is node 2.
        std::vector<int> Asking;
    };
    const Case cases[] = {
        {"no request", {NamedCaller("Ann")}, {NamedCaller("Ann")}, {}},
        {"a caller asks", {NamedCaller("Ann"), NamedCaller("Bob")}, {NamedCaller("Ann"), NamedCaller("Bob", 1)}, {2}},
        {"still asking", {NamedCaller("Ann", 1)}, {NamedCaller("Ann", 1)}, {}},
        {"another caller on the node asks", {NamedCaller("Ann", 1)}, {NamedCaller("Bob", 1)}, {1}},
        {"only 1 means yes", {NamedCaller("Ann")}, {NamedCaller("Ann", 2)}, {}},
        {"an idle record's flag is no request", {idle}, {idle_with_stale_flag}, {}},
        {"a caller logs on asking", {idle, idle}, {NamedCaller("Ann", 1), NamedCaller("Bob", 1)}, {1, 2}},
        {"a node new in the file", {NamedCaller("Ann")}, {NamedCaller("Ann"), NamedCaller("Bob", 1)}, {2}},
        {"a request taken back", {NamedCaller("Ann", 1)}, {NamedCaller("Ann")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        NodeTable table;
        // The first read is what the second is compared with: its requests
        // were there before the program looked.
        EXPECT_EQ(TakeRecords(table, c.Before, 0), std::vector<int>{});
        EXPECT_EQ(TakeRecords(table, c.After, 5000), c.Asking);
    }
}

TEST(NodeTable, ARecordHasChangedWhenTheProgramSawItChange) {
    NodeTable table;
    TakeRecords(table, {NamedCaller("Ann"), NamedCaller("Bob")}, 1000);
    // The first read can't tell how long a record has been as it is, so no time is set.
    EXPECT_FALSE(table.Nodes[0].ChangedAt);
    EXPECT_FALSE(table.Nodes[1].ChangedAt);
    NodeRecord moved = NamedCaller("Bob");
    // The caller stays the same; a different status alone makes the record count as changed.
    moved.Status = 3;
    TakeRecords(table, {NamedCaller("Ann"), moved, NamedCaller("Cy")}, 2000);
    EXPECT_FALSE(table.Nodes[0].ChangedAt);
    EXPECT_EQ(table.Nodes[1].ChangedAt, 2000);
    EXPECT_EQ(table.Nodes[2].ChangedAt, 2000);  // new in the file
    // Kept in the table and not part of the record, so a read that finds the same record must
    // leave it alone.
    table.Nodes[1].MessageWaiting = true;
    TakeRecords(table, {NamedCaller("Ann"), moved, NamedCaller("Cy")}, 9000);
    EXPECT_EQ(table.Nodes[1].ChangedAt, 2000);  // as it was: no change
    EXPECT_TRUE(table.Nodes[1].MessageWaiting);
    TakeRecords(table, {NamedCaller("Ann")}, 9500);
    // A shorter file drops the nodes past its end.
    EXPECT_EQ(table.Nodes.size(), 1u);
}

TEST(NodeTable, SinceCountsWholeUnitsAndTellsWhenItNextChanges) {
    constexpr std::int64_t S = 1000, M = 60 * S, H = 60 * M, D = 24 * H;
    struct Case {
        std::int64_t Elapsed;
        const char* Shown;
        // Milliseconds until the shown text becomes wrong. At 12m 5s the text is "12m" and 55
        // seconds remain to "13m"; at 50 hours it is "2d", two hours into the third day, with 22
        // hours to go.
        std::int64_t Until;
    };
    const Case cases[] = {
        {0, "0s", S},          {999, "0s", 1},       {S, "1s", S},          {59 * S + 500, "59s", 500},
        {M, "1m", M},          {12 * M + 5 * S, "12m", 55 * S}, {H - 1, "59m", 1},
        {H, "1h", H},          {3 * H + M, "3h", H - M},        {D - 1, "23h", 1},
        {D, "1d", D},          {50 * H, "2d", 22 * H},          {400 * D, "400d", D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        NodeState node;
        // Not zero, so a function that used the clock without subtracting ChangedAt would fail.
        node.ChangedAt = 7000;
        EXPECT_EQ(SinceText(node, 7000 + c.Elapsed), c.Shown);
        EXPECT_EQ(UntilSinceChanges(node, 7000 + c.Elapsed), c.Until);
    }
    // With no change seen there is nothing to count from: a dash is shown, and no next change is
    // due.
    NodeState unchanged;
    EXPECT_EQ(SinceText(unchanged, 123456), "-");
    EXPECT_FALSE(UntilSinceChanges(unchanged, 123456));
}

}  // namespace

}  // namespace quill
