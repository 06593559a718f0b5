// The history of sent messages: where it is kept, the lines of the log of
// before, and the times it keeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/history.h"
#include "support/environment_scope.h"

namespace quill {

namespace {

SentEntry Sent(const std::string& id, int node, SendResult result = SendResult::Sent) {
    SentEntry entry;
    entry.Id = id;
    entry.Time = "2026-12-25T07:15:30+01:00";
    entry.UnixTime = *ParseIsoTime(entry.Time);
    entry.Node = node;
    entry.Caller = "J\xC3\xBCrgen";
    entry.Lines = {"Hello", ""};
    entry.Result = result;
    entry.Via = "shell";
    entry.Path = "/srv/bbs/msg/NODE" + std::to_string(node) + ".RA";
    if (result == SendResult::NotSent) entry.Reason = "CONFIG.RA not found";
    return entry;
}

}  // namespace

// The board's store in its state place, the log of before beside it to
// take in; none kept where QUILLO_LOG is set and empty.
TEST(History, WhereTheHistoryIs) {
    {
        EnvironmentScope state({{"QUILLO_LOG", std::nullopt}, {"QUILLO_STATE", std::nullopt}, {"XDG_STATE_HOME", "/var/state"}});
        const std::optional<StoreOptions> place = HistoryStoreOptions();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->Path, "/var/state/quillomatic/board.db");
        EXPECT_EQ(place->ImportLog, "/var/state/quillomatic/sent.jsonl");
    }
    {
        EnvironmentScope set({{"QUILLO_LOG", "/tmp/mine.jsonl"}, {"QUILLO_STATE", "/srv/board"}});
        const std::optional<StoreOptions> place = HistoryStoreOptions();
        ASSERT_TRUE(place);
        EXPECT_EQ(place->Path, "/srv/board/board.db");
        EXPECT_EQ(place->ImportLog, "/tmp/mine.jsonl") << "the log of before, wherever it was";
    }
    {
        EnvironmentScope off({{"QUILLO_LOG", ""}, {"QUILLO_STATE", "/srv/board"}});
        EXPECT_FALSE(HistoryStoreOptions());
        EXPECT_EQ(BoardStoreOptions().Path, "/srv/board/board.db") << "the web's sessions are kept all the same";
    }
    {
        EnvironmentScope nowhere(
            {{"QUILLO_LOG", std::nullopt}, {"QUILLO_STATE", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"HOME", std::nullopt}});
        EXPECT_FALSE(HistoryStoreOptions());
        EXPECT_EQ(BoardStoreOptions().Path, "");
    }
}

TEST(History, LinesReadBackAsTheyWereWritten) {
    const SentEntry entry = Sent("a1", 3, SendResult::NotSent);
    const std::string line = SentLine(entry);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const nlohmann::json json = nlohmann::json::parse(line);
    for (const char* key : {"id", "time", "node", "caller", "lines", "result", "reason", "via"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json["result"], "not sent");
    HistoryLine back = ParseHistoryLine(line);
    ASSERT_TRUE(back.Sent);
    EXPECT_EQ(back.Sent->Caller, entry.Caller);
    EXPECT_EQ(back.Sent->Lines, entry.Lines);
    EXPECT_EQ(back.Sent->Reason, entry.Reason);
    EXPECT_EQ(back.Sent->UnixTime, entry.UnixTime);

    HistoryLine read = ParseHistoryLine(EventLine({"a1", std::nullopt, 0, MessageEvent::Read}));
    ASSERT_TRUE(read.Event);
    EXPECT_FALSE(read.Event->Time) << "read while nobody looked";
    for (const char* damaged : {"", "{", "[1,2]", R"({"id":1})", R"({"id":"x","event":"eaten"})", R"({"id":"x"})"})
        EXPECT_FALSE(ParseHistoryLine(damaged).Sent || ParseHistoryLine(damaged).Event) << damaged;
}

TEST(History, IsoTimesWithTheirZone) {
    EXPECT_EQ(ParseIsoTime("1970-01-01T01:00:00+01:00"), 0);
    EXPECT_EQ(ParseIsoTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseIsoTime("1969-12-31T19:00:10-05:00"), 10);
    EXPECT_FALSE(ParseIsoTime("yesterday"));
    EXPECT_FALSE(ParseIsoTime("2026-12-25T07:15:30"));
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(ParseIsoTime(IsoTime(now)), std::chrono::system_clock::to_time_t(now));
}

}  // namespace quill
