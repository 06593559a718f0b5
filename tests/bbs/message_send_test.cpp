// The one send: the outcome node by node, the history it keeps, and the
// notes every sender gives of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bbs/message_send.h"
#include "support/bbs_files.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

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
        outcome.Nodes = c.Nodes;
        outcome.Recorded = c.Recorded;
        EXPECT_EQ(SendNotes(outcome, c.Width), c.Notes);
    }
}

// Node 1 has a caller, node 2 none, node 7 no record; node 5's message
// cannot be written. Each outcome is kept in the history as it was told.
TEST(SendToNodes, EachNodesOutcomeIsToldAndKept) {
    TempDir bbs, state;
    bbs.Write("USERON.BBS", EncodeUserOnFile({NodeRecord{"Ann Arbor", "Ann", 9600, "Here", 0, 0, "", 1},
                                              NodeRecord{}, NodeRecord{}, NodeRecord{}, NodeRecord{}}));
    std::filesystem::create_directories(bbs.Path / "msg" / "NODE5.RA");
    bbs.Write("CONFIG.RA", ConfigRecord(bbs.File("msg")));
    EnvironmentScope ra({{"RA", bbs.Path.string()}});
    const HistoryLog log{state.File("sent.jsonl")};
    const SendOutcome outcome = SendToNodes(AddresseesOf({1, 2, 5, 7}), {"Hello", "\x84"}, "shell", log);
    ASSERT_EQ(outcome.Nodes.size(), 4u);
    EXPECT_FALSE(outcome.AllSent());
    EXPECT_TRUE(outcome.Recorded);
    const std::string msg = bbs.File("msg");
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
    std::istringstream lines(state.Read("sent.jsonl"));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].Node);
        const NodeDelivery& got = outcome.Nodes[i];
        EXPECT_EQ(got.Node, want[i].Node);
        EXPECT_EQ(got.Sent, want[i].Sent);
        EXPECT_EQ(got.On, want[i].On);
        EXPECT_EQ(got.Caller, want[i].Caller);
        EXPECT_EQ(got.Why.Whole(), want[i].Reason);
        EXPECT_EQ(got.Path, msg + "/NODE" + std::to_string(want[i].Node) + ".RA");
        if (got.Sent) {
            EXPECT_EQ(bbs.Read("msg/NODE" + std::to_string(want[i].Node) + ".RA"), outcome.Bytes);
        }

        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const nlohmann::json entry = nlohmann::json::parse(line);
        EXPECT_EQ(entry["node"], want[i].Node);
        EXPECT_EQ(entry["result"], want[i].Sent ? "sent" : "not sent");
        EXPECT_EQ(entry["path"], got.Path.str());
        EXPECT_EQ(entry["caller"], *want[i].Caller ? nlohmann::json(want[i].Caller) : nlohmann::json(nullptr));
        EXPECT_EQ(entry.value("reason", ""), want[i].Reason);
        EXPECT_EQ(entry["via"], "shell");
        EXPECT_EQ(entry["lines"], nlohmann::json::array({"Hello", "\xC3\xA4"}));
    }
    EXPECT_EQ(SendNotes(outcome),
              (std::vector<std::string>{"Node 2 has no caller now: the message waits for the next one.",
                                        "Node 7 has no record in USERON.BBS: the message waits for a caller."}));
}

}  // namespace quill
