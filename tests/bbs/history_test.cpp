// The history of sent messages: its lines, appends from several programs
// at once, a log moved aside at its bound, damaged lines, the messages
// merged with what became of them, and a follower of what others append.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bbs/history.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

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

TEST(History, WhereTheLogIs) {
    {
        EnvironmentScope set({{"QUILLO_LOG", "/tmp/mine.jsonl"}, {"XDG_STATE_HOME", "/x"}});
        EXPECT_EQ(FindHistoryLog().Path, "/tmp/mine.jsonl");
    }
    {
        EnvironmentScope off({{"QUILLO_LOG", ""}});
        EXPECT_TRUE(FindHistoryLog().Off());
    }
    {
        EnvironmentScope state({{"QUILLO_LOG", std::nullopt}, {"XDG_STATE_HOME", "/var/state"}});
        EXPECT_EQ(FindHistoryLog().Path, "/var/state/quillomatic/sent.jsonl");
    }
    {
        EnvironmentScope home({{"QUILLO_LOG", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"HOME", "/home/sysop"}});
        EXPECT_EQ(FindHistoryLog().Path, "/home/sysop/.local/state/quillomatic/sent.jsonl");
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

// The log and its directory are made private; the messages come back
// merged with what became of them, a damaged line skipped and counted.
TEST(History, AppendsAndReadsTheMessagesMerged) {
    TempDir dir;
    const HistoryLog log{dir.File("state/quillomatic/sent.jsonl")};
    ASSERT_TRUE(AppendHistory(log, SentLine(Sent("a", 1))));
    ASSERT_TRUE(AppendHistory(log, SentLine(Sent("b", 2))));
    ASSERT_TRUE(AppendHistory(log, "this is no entry\n"));
    ASSERT_TRUE(AppendHistory(log, EventLine({"a", "2026-12-25T07:19:02+01:00", 0, MessageEvent::Read})));
    ASSERT_TRUE(AppendHistory(log, EventLine({"a", "2026-12-25T07:20:00+01:00", 0, MessageEvent::Read})));
    ASSERT_TRUE(AppendHistory(log, SentLine(Sent("c", 2, SendResult::ReplacedUnseen))));
    ASSERT_TRUE(AppendHistory(log, EventLine({"b", "2026-12-25T07:21:00+01:00", 0, MessageEvent::Replaced})));
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(log.Path.c_str(), &file), 0);
    ASSERT_EQ(::stat(dir.File("state/quillomatic").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    HistoryRead history = ReadHistory(log);
    EXPECT_EQ(history.Damaged, 1u);
    ASSERT_EQ(history.Messages.size(), 3u);
    EXPECT_EQ(history.Messages[0].Read->Time, "2026-12-25T07:19:02+01:00") << "the first to tell it counts";
    EXPECT_FALSE(history.Messages[0].Waiting());
    EXPECT_TRUE(history.Messages[1].Replaced);
    EXPECT_TRUE(history.Messages[2].Waiting());

    // Only the tail of a long log: the newest messages, none cut in half.
    const std::size_t last_two = SentLine(Sent("c", 2, SendResult::ReplacedUnseen)).size() +
                                 EventLine({"b", "2026-12-25T07:21:00+01:00", 0, MessageEvent::Replaced}).size();
    HistoryRead tail = ReadHistory(log, last_two + 10);
    ASSERT_EQ(tail.Messages.size(), 1u);
    EXPECT_EQ(tail.Messages[0].Sent.Id, "c");
    EXPECT_EQ(tail.Damaged, 0u);
}

// The web's document holds each message as --history --json prints its
// line, in order; a text that is no UTF-8 is marked, never thrown over.
TEST(History, TheDocumentOfMessagesHoldsEachAsItsLine) {
    EXPECT_EQ(nlohmann::json::parse(MessagesJson({})), nlohmann::json::parse(R"({"messages":[]})"));

    SentMessage read{Sent("a", 1), {}, {}};
    read.Read = EventEntry{"a", "2026-12-25T07:19:02+01:00", 0, MessageEvent::Read};
    SentMessage broken{Sent("b", 2, SendResult::NotSent), {}, {}};
    broken.Sent.Caller = "\"quoted\" \xFF";
    const nlohmann::json document = nlohmann::json::parse(MessagesJson({read, broken}));
    ASSERT_EQ(document.size(), 1u);
    ASSERT_EQ(document["messages"].size(), 2u);
    EXPECT_EQ(document["messages"][0], nlohmann::json::parse(MessageJson(read)));
    EXPECT_EQ(document["messages"][1], nlohmann::json::parse(MessageJson(broken)));
    EXPECT_EQ(document["messages"][0]["read"], "2026-12-25T07:19:02+01:00");
    EXPECT_EQ(document["messages"][1]["caller"], "\"quoted\" \xEF\xBF\xBD");
}

// Programs appending at once: every line whole, none torn or interleaved.
TEST(History, AppendsFromSeveralProgramsAtOnceStayWhole) {
    TempDir dir;
    const HistoryLog log{dir.File("sent.jsonl")};
    constexpr int Programs = 4, Each = 100;
    std::vector<pid_t> children;
    for (int p = 0; p < Programs; ++p) {
        pid_t child = ::fork();
        if (child == 0) {
            bool all = true;
            for (int i = 0; i < Each; ++i) {
                SentEntry entry = Sent(std::to_string(p) + "-" + std::to_string(i), p + 1);
                entry.Lines.assign(20, std::string(200, static_cast<char>('a' + p)));
                all = AppendHistory(log, SentLine(entry)) && all;
            }
            ::_exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HistoryRead history = ReadHistory(log);
    EXPECT_EQ(history.Damaged, 0u);
    EXPECT_EQ(history.Messages.size(), std::size_t{Programs * Each});
}

// A log past its bound is moved aside whole at the next append: one old
// generation, the new log begun with that line.
TEST(History, ALogPastItsBoundIsMovedAside) {
    TempDir dir;
    const HistoryLog log{dir.File("sent.jsonl")};
    {
        std::ofstream big(log.Path, std::ios::binary);
        const std::string line = SentLine(Sent("old", 1));
        for (std::uint64_t written = 0; written < HistoryRotateBytes; written += line.size()) big << line;
    }
    ASSERT_TRUE(AppendHistory(log, SentLine(Sent("new", 2))));
    HistoryRead now = ReadHistory(log);
    ASSERT_EQ(now.Messages.size(), 1u);
    EXPECT_EQ(now.Messages[0].Sent.Id, "new");
    EXPECT_GE(std::filesystem::file_size(log.Path + ".1"), HistoryRotateBytes);
}

// A log that cannot be written says so; the caller's send stands.
TEST(History, ALogThatCannotBeWrittenSaysSo) {
    TempDir dir;
    dir.Write("file", "x");
    EXPECT_FALSE(AppendHistory({dir.File("file/sent.jsonl")}, SentLine(Sent("a", 1))));
    EXPECT_FALSE(AppendHistory({"/dev/full"}, SentLine(Sent("a", 1))));
    std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("link.jsonl"));
    EXPECT_FALSE(AppendHistory({dir.File("link.jsonl")}, SentLine(Sent("a", 1)))) << "a link is never followed";
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
    EXPECT_TRUE(AppendHistory({""}, SentLine(Sent("a", 1)))) << "no history kept is no failure";
}

// A follower reads only what was added since its last look, whole lines,
// and a log begun anew from its start.
TEST(History, AFollowerTakesWhatOthersAdd) {
    TempDir dir;
    const HistoryLog log{dir.File("sent.jsonl")};
    AppendHistory(log, SentLine(Sent("before", 1)));
    HistoryFollower follower(log);
    std::size_t damaged = 0;
    EXPECT_TRUE(follower.TakeNew(damaged).empty()) << "what was there before it began";
    AppendHistory(log, SentLine(Sent("one", 2)));
    {
        std::ofstream half(log.Path, std::ios::app | std::ios::binary);
        half << R"({"id":"two","node":3,)";
    }
    std::vector<HistoryLine> added = follower.TakeNew(damaged);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].Sent->Id, "one");
    {
        std::ofstream rest(log.Path, std::ios::app | std::ios::binary);
        rest << R"("lines":[],"result":"sent","time":"x"})" << "\nnonsense\n";
    }
    added = follower.TakeNew(damaged);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].Sent->Id, "two");
    EXPECT_EQ(damaged, 1u);
    std::filesystem::rename(log.Path, log.Path + ".1");
    AppendHistory(log, SentLine(Sent("anew", 4)));
    added = follower.TakeNew(damaged);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].Sent->Id, "anew");
}

}  // namespace quill
