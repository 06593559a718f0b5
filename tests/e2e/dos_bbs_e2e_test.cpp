// The real program on a BBS laid out as a DOS machine leaves it on a Linux
// disk, and the monitor following USERON.BBS while it waits for a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const char* const F10 = "\033[21~";

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 1, "", 1843};
const NodeRecord Grace{"Grace Hopper", "Amazing Grace", 2400, "Arlington, VA", 255, 0, "Debugging the Mark II", 1947};
const NodeRecord Bob{"Bob Dobbs", "Slack", 300, "Dallas", 0, 0, "", 7};

// Drive C: is a directory of the test's own; the BBS is C:\RA in ra/, its
// names in either case as a copy from DOS leaves them.
struct DosBbs : ::testing::Test {
    TempDir Drive;

    DosBbs() {
        std::filesystem::create_directories(Drive.Path / "ra" / "nodemsg");
        WriteNodes({Ada, Grace});
        Drive.Write("ra/CONFIG.RA", ConfigRecord("C:\\RA\\NODEMSG\\"));
    }

    std::string StatusFile() const { return Drive.File("ra/useron.bbs"); }
    void WriteNodes(const std::vector<NodeRecord>& nodes) const { Drive.Write("ra/useron.bbs", EncodeUserOnFile(nodes)); }
    void WriteInPlace(int node, const NodeRecord& record) const { WriteRecordInPlace(StatusFile(), node, record); }
    void RenameOver(const std::vector<NodeRecord>& nodes) const { RenameNewFileOver(StatusFile(), nodes); }

    std::unique_ptr<TerminalSession> Start(std::vector<std::string> settings = {}) {
        for (const char* setting : {"RA=C:\\RA", "TERM=xterm-256color", "ESCDELAY=25"})
            settings = WithSetting(settings, setting);
        settings = WithSetting(settings, "QUILLO_DRIVE_C=" + Drive.Path.string());
        return std::make_unique<TerminalSession>(std::vector<std::string>{QUILLOMATIC}, settings);
    }
    std::unique_ptr<TerminalSession> StartMonitor() {
        auto s = Start();
        EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }
    static void Leave(TerminalSession& s) {
        s.Send("\033");
        ASSERT_TRUE(s.WaitForText("QUILLOMATIC ver 2.0"));
        s.Send("Q");
        EXPECT_EQ(s.WaitExit(), 0);
    }
};

TEST_F(DosBbs, F10DeliversIntoTheMappedDirectory) {
    auto s = StartMonitor();
    OpenEditor(*s, "3");
    s->Send("Over drive C:");
    ASSERT_TRUE(s->WaitForText("Over drive C:"));
    s->Send(F10);
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    std::string sent = Drive.Read("ra/nodemsg/NODE3.RA");
    EXPECT_NE(sent.find("\r\nOver drive C:\r\n"), std::string::npos) << sent;
    Leave(*s);
}

TEST_F(DosBbs, ADriveWithoutAMappingIsNamedAtStartUp) {
    auto s = Start({"QUILLO_DRIVE_C="});
    EXPECT_EQ(s->WaitExit(), 1);
    ExpectTerminalRestored(*s);
    EXPECT_TRUE(s->WaitForRow(1, "Problem opening C:\\RA\\USERON.BBS ", 0)) << s->RowText(1);
    EXPECT_TRUE(s->WaitForRow(2, "Set QUILLO_DRIVE_C to the directory of drive C: ", 0)) << s->RowText(2);
}

TEST_F(DosBbs, AMessageDirectoryOnADriveWithoutAMappingIsNamedAtF10AndTheTextStays) {
    Drive.Write("ra/CONFIG.RA", ConfigRecord("D:\\MSG\\"));
    auto s = Start({"QUILLO_DRIVE_D="});
    ASSERT_TRUE(s->WaitForText("Ada Lovelace"));
    OpenEditor(*s, "3");
    s->Send("still here");
    ASSERT_TRUE(s->WaitForText("still here"));
    s->Send(F10);
    ASSERT_TRUE(s->WaitForRow(19, "        \xE2\x95\x98 NOT SENT - Set QUILLO_DRIVE_D to the directory of drive D:"))
        << s->RowText(19);
    EXPECT_TRUE(s->WaitForRow(4, "        \xE2\x94\x82still here ")) << s->RowText(4);
    LeaveEditorDiscarding(*s);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// Without a key: a record rewritten in place, then a new file renamed over
// the old one, then a write into that new file.
TEST_F(DosBbs, TheMonitorFollowsTheFileWithoutAKey) {
    auto s = StartMonitor();
    WriteInPlace(1, Bob);
    ASSERT_TRUE(s->WaitForText("Bob Dobbs")) << s->RowText(8);
    EXPECT_TRUE(s->WaitForText("Dallas")) << s->RowText(11);
    RenameOver({Grace, Ada});
    ASSERT_TRUE(s->WaitForText("Grace Hopper")) << s->RowText(8);
    EXPECT_TRUE(s->WaitForText("Debugging the Mark II")) << s->RowText(13);
    WriteInPlace(1, NodeRecord{});
    ASSERT_TRUE(s->WaitForText("** Waiting For Call **")) << s->RowText(10);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// Touched without a change to the record on show, the file gives the
// terminal not one byte.
TEST_F(DosBbs, ChangesThatLeaveTheRecordOnShowAsItWasWriteNothing) {
    auto s = StartMonitor();
    const std::size_t written = s->Output().size();
    WriteInPlace(2, Bob);
    WriteInPlace(1, Ada);
    RenameOver({Ada, Grace});
    std::filesystem::last_write_time(StatusFile(), std::filesystem::file_time_type::clock::now());
    // Longer than the once-a-second check of a polling watch.
    EXPECT_FALSE(s->WaitForText("Bob Dobbs", 1500));
    EXPECT_EQ(s->Output().size(), written) << s->Output().substr(written);
    // It still follows the file, a record on show changed.
    WriteInPlace(1, Bob);
    EXPECT_TRUE(s->WaitForText("Bob Dobbs")) << s->RowText(8);
    s->Send("Q");
    EXPECT_EQ(s->WaitExit(), 0);
}

}  // namespace

}  // namespace quill
