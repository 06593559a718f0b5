// The messages sent, on the in-memory console: the list newest first with
// what became of each, a message read whole, written again, and the
// screen it was opened on given back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/history.h"
#include "common/keys.h"
#include "console/console.h"
#include "monitor/monitor_fixture.h"
#include "support/bbs_files.h"
#include "support/environment_scope.h"

namespace quill {

namespace {

class HistoryScreenTest : public MonitorTest<> {
protected:
    HistoryScreenTest() : Log({{"QUILLO_LOG", std::nullopt}, {"QUILLO_STATE", State.Path.string()}}) {}
    void SetUp() override {
        MonitorTest::SetUp();
        WriteNodes({NamedCaller("Ann"), NamedCaller("Bob"), NamedCaller("Cy")});
    }
    void Sent(const std::string& id, int node, const std::string& minute, std::vector<std::string> lines,
              SendResult result = SendResult::Sent, const std::string& reason = "") const {
        SentEntry entry;
        entry.Id = id;
        entry.Time = "2026-12-25T07:" + minute + ":00+00:00";
        entry.Node = node;
        entry.Caller = std::vector<std::string>{"Ann", "Bob", "Cy"}[static_cast<std::size_t>(node - 1)];
        entry.Lines = std::move(lines);
        entry.Result = result;
        entry.Reason = reason;
        entry.Via = "shell";
        entry.Path = Bbs.File("nodemsg/NODE" + std::to_string(node) + ".RA");
        entry.UnixTime = *ParseIsoTime(entry.Time);
        std::vector<NewMessage> batch{{entry, "bytes", entry.UnixTime * 1'000'000'000}};
        ASSERT_EQ(History().Record(batch), StoreProblem::None);
    }
    void Event(const std::string& id, const std::string& minute, MessageEvent event) const {
        const std::string time = "2026-12-25T07:" + minute + ":00+00:00";
        ASSERT_TRUE(History().Mark({id, time, *ParseIsoTime(time), event}).Ok());
    }
    BoardStore& History() const {
        if (!Store) Store.emplace(*HistoryStoreOptions());
        return *Store;
    }
    // Three messages: one read after two minutes, one not sent, one that
    // replaced another unseen.
    void ThreeMessages() const {
        Sent("a", 1, "00", {"Hello Ann", "second line"});
        Event("a", "02", MessageEvent::Read);
        Sent("b", 2, "05", {"Hello Bob"}, SendResult::NotSent, "CONFIG.RA not found");
        Sent("c", 3, "10", {"Hello Cy"});
        Event("c", "11", MessageEvent::Replaced);
        Sent("d", 3, "11", {"Hello again, Cy"}, SendResult::ReplacedUnseen);
        // Still there: the message waits.
        Bbs.Write("nodemsg/NODE3.RA", "the message");
    }
    std::vector<std::string> Rows(int first, int count) const {
        std::vector<std::string> rows;
        for (int r = first; r < first + count; ++r) rows.push_back(RowChars(r, 2, 79));
        return rows;
    }

    TempDir State;
    EnvironmentScope Log;
    mutable std::optional<BoardStore> Store;
};

}  // namespace

// H from the browser: the list newest first, in the overview's frame; Q
// gives the browser's screen back cell for cell.
TEST_F(HistoryScreenTest, TheListIsNewestFirstAndQGivesTheScreenBack) {
    ThreeMessages();
    ScreenBuffer before{}, after{};
    std::vector<std::string> rows;
    std::string title;
    Keys.During([&] { before = Screen(); });
    Keys.Type("h");
    Keys.During([&] {
        rows = Rows(6, 5);
        title = RowChars(2, 2, 79);
    });
    Keys.Type("q");
    Keys.During([&] { after = Screen(); });
    Keys.Type("q");
    EXPECT_EQ(RunMonitor(), -1);
    EXPECT_NE(title.find("Messages Sent"), std::string::npos) << title;
    ASSERT_EQ(rows.size(), 5u);
    // When is in the local zone: the rows are held to everything after it.
    EXPECT_EQ(rows[0].substr(11, 54), "   3 Cy              Hello again, Cy          waiting ");
    EXPECT_EQ(rows[1].substr(11), "   3 Cy              Hello Cy                 replaced             ");
    EXPECT_EQ(rows[2].substr(11), "   2 Bob             Hello Bob                NOT SENT: CONFIG.RA n");
    EXPECT_EQ(rows[3].substr(11), "   1 Ann             Hello Ann                read after 2m        ");
    EXPECT_EQ(rows[4], std::string(78, ' '));
    EXPECT_EQ(before, after) << "the browser's screen as it was";
}

// Enter: the message whole in a window; a key closes it and the list is
// as it was.
TEST_F(HistoryScreenTest, EnterShowsTheMessageWhole) {
    ThreeMessages();
    std::vector<std::string> window, list_before, list_after;
    Keys.Type("h");
    Keys.Extended(Scan::End);
    Keys.During([&] { list_before = Rows(6, 4); });
    Keys.Key(Keys::Enter);
    Keys.During([&] {
        for (int row = 1; row <= ScreenRows; ++row) window.push_back(RowChars(row));
    });
    Keys.Type("x");
    Keys.During([&] { list_after = Rows(6, 4); });
    Keys.Type("qq");
    EXPECT_EQ(RunMonitor(), -1);
    std::string shown;
    for (const std::string& row : window) shown += row + "\n";
    EXPECT_NE(shown.find(" Message to Node 1 "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Sent 2026-12-25T07:00:00+00:00 to Ann"), std::string::npos) << shown;
    EXPECT_NE(shown.find("read after 2m"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Hello Ann"), std::string::npos) << shown;
    EXPECT_NE(shown.find("second line"), std::string::npos) << shown;
    EXPECT_EQ(list_after, list_before);
}

// E: the editor for the message's node, no prompt, its text in the window;
// what it sends shows at the top of the list once it is back.
TEST_F(HistoryScreenTest, EWritesTheMessageAgainToItsNode) {
    ThreeMessages();
    std::string first_line, second_line, top_after;
    Keys.Type("h");
    Keys.Extended(Scan::End);
    Keys.Type("e");
    Keys.During([&] {
        first_line = RowChars(4, 10, 30);
        second_line = RowChars(5, 10, 30);
    });
    Keys.Extended(Scan::F10);
    Keys.Pause();
    Keys.Key(Keys::Esc);
    Keys.Pause(2);
    Keys.During([&] { top_after = RowChars(6, 13, 40); });
    Keys.Type("qq");
    EXPECT_EQ(RunMonitor(), -1);
    EXPECT_EQ(Editor.NodeNumberText, "1");
    EXPECT_EQ(first_line, "Hello Ann            ");
    EXPECT_EQ(second_line, "second line          ");
    EXPECT_EQ(Bbs.Read("nodemsg/NODE1.RA").find("Hello Ann\r\nsecond line\r\n") != std::string::npos, true);
    EXPECT_EQ(top_after, "   1 Ann             Hello A");
}

// Another program's send shows while the list is open; none at all says
// so.
TEST_F(HistoryScreenTest, TheListFollowsTheHistoryAndSaysWhenItIsEmpty) {
    std::string empty, later;
    Keys.Type("h");
    Keys.During([&] { empty = RowChars(6, 2, 40); });
    Keys.During([this] { Sent("z", 2, "30", {"From elsewhere"}); });
    Keys.Pause(2);
    Keys.During([&] { later = RowChars(6, 13, 50); });
    Keys.Type("qq");
    EXPECT_EQ(RunMonitor(), -1);
    EXPECT_EQ(empty, "No message has been sent yet.          ");
    EXPECT_EQ(later, "   2 Bob             From elsewhere   ");
}

}  // namespace quill
