// What the notice rows and the editor's frame tell, end to end: the real
// program on a board the test changes as a BBS does, each notice saying
// what is true now, the more urgent first, told shorter where the room is
// short and never cut.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 0, "", 1843};
const NodeRecord Grace{"Grace Hopper", "Amazing Grace", 2400, "Arlington, VA", 0, 0, "", 1947};
// 26 calls: the low byte of the count is DOS's end of a text file.
const NodeRecord Dan{"Dan W", "Danny", 2400, "Leeds", 0, 0, "", 26};

NodeRecord Asking(NodeRecord record) {
    record.WantsChat = 1;
    return record;
}

// The time of day a notice tells ("since 14:05") as hh:mm: the clock is
// not the test's to set.
std::string WithoutClock(const std::string& row) {
    return std::regex_replace(row, std::regex("[0-2][0-9]:[0-5][0-9]"), "hh:mm");
}

// The browser's notice row: inside the frame, the notices in its middle.
std::string BrowserRow17(const std::string& told) {
    const std::size_t left = (60 - told.size()) / 2;
    return std::string(8, ' ') + "│" + std::string(left, ' ') + told + std::string(60 - left - told.size(), ' ') +
           "│" + std::string(10, ' ');
}

struct Notices : ::testing::Test {
    TempDir Bbs;
    std::string StatusFile() const { return Bbs.File("USERON.BBS"); }

    std::unique_ptr<TerminalSession> Open(const std::vector<NodeRecord>& nodes, std::vector<std::string> args = {}) {
        WriteBbs(Bbs, nodes);
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"}, std::move(args));
        EXPECT_TRUE(s->WaitForText(nodes.front().Name.str())) << s->RowText(8);
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }
    void MakeDirectoryOfTheFile() const {
        std::filesystem::remove(StatusFile());
        std::filesystem::create_directory(StatusFile());
    }
    void PutFileBack(const std::vector<NodeRecord>& nodes) const {
        std::filesystem::remove_all(StatusFile());
        RenameNewFileOver(StatusFile(), nodes);
    }
};

// A chat request and the file's trouble side by side on the browser's row:
// neither hides the other, a key takes neither off, and each goes when what
// it tells ends.
TEST_F(Notices, AChatRequestAndTheFilesTroubleStandSideBySide) {
    auto s = Open({Ada, Grace});
    WriteRecordInPlace(StatusFile(), 2, Asking(Grace));
    ASSERT_TRUE(s->WaitForText("Node 2 wants to chat!")) << s->RowText(17);
    EXPECT_EQ(WithoutClock(s->RowText(17)), BrowserRow17(" Node 2 wants to chat! (since hh:mm) "));
    MakeDirectoryOfTheFile();
    ASSERT_TRUE(s->WaitForText("USERON.BBS not a regular file")) << s->RowText(17);
    EXPECT_EQ(s->RowText(17), BrowserRow17(" Node 2 wants to chat!   USERON.BBS not a regular file "));
    s->Send("x");
    EXPECT_TRUE(s->WaitQuiet());
    EXPECT_EQ(s->RowText(17), BrowserRow17(" Node 2 wants to chat!   USERON.BBS not a regular file "));
    PutFileBack({Ada, Grace});
    ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(17) == BrowserRow17(""); })) << s->RowText(17);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// The history screen follows the request as the others do: gone with it.
TEST_F(Notices, AChatRequestGoesWithItOnTheHistoryScreen) {
    auto s = Open({Ada, Grace});
    s->Send("h");
    ASSERT_TRUE(s->WaitForText("Messages Sent")) << s->RowText(2);
    WriteRecordInPlace(StatusFile(), 2, Asking(Grace));
    ASSERT_TRUE(s->WaitForText("Node 2 wants to chat!")) << s->RowText(23);
    const std::string told = " Node 2 wants to chat! (since hh:mm) ";
    EXPECT_EQ(WithoutClock(s->RowText(23)), "│" + std::string(20, ' ') + told + std::string(21, ' ') + "│");
    WriteRecordInPlace(StatusFile(), 2, Grace);
    EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(23) == "│" + std::string(78, ' ') + "│"; }))
        << s->RowText(23);
    s->Send("q");
    ASSERT_TRUE(s->WaitForText("Node:"));
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// DOS's TYPE into USERON.BBS stops at the first 1Ah: the file of a BBS on
// drive C: is left 212 bytes into its second record. The browser's row
// has room for the whole warning, which names the file alone; the editor's
// top line tells it shorter, beside the target.
TEST_F(Notices, ALongWarningIsToldShorterWhereTheRoomIsShort) {
    TempDir drive;
    std::filesystem::create_directories(drive.Path / "BBS" / "MSG");
    drive.Write("BBS/USERON.BBS", EncodeUserOnFile({Ada, Dan}));
    drive.Write("BBS/CONFIG.RA", ConfigRecord("C:\\BBS\\MSG\\"));
    TerminalSession s({QUILLOMATIC}, {"TERM=xterm-256color", "ESCDELAY=25", "RA=C:\\BBS",
                                      "QUILLO_DRIVE_C=" + drive.Path.string()});
    ASSERT_TRUE(s.WaitForText("Ada Lovelace")) << s.RowText(8);
    const std::string typed = EncodeUserOnFile({Ada, Dan});
    ASSERT_EQ(typed[426], '\x1A');
    drive.Write("BBS/USERON.BBS", typed.substr(0, 426));
    ASSERT_TRUE(s.WaitForText("the last 212 bytes")) << s.RowText(17);
    EXPECT_EQ(s.RowText(17), BrowserRow17(" USERON.BBS: the last 212 bytes are not a whole record "));
    s.Send("s");
    ASSERT_TRUE(s.WaitForText(" Send To Node ")) << s.RowText(16);
    s.Send("1\r");
    ASSERT_TRUE(s.WaitForText(" Quillomat Editor ")) << s.RowText(3);
    EXPECT_TRUE(s.WaitQuiet());
    EXPECT_EQ(s.RowText(3), "        ╒═ Quillomat Editor ══════ USERON.BBS cut short ═ to Node 1 ═╕          ");
    s.Send("\033");
    ASSERT_TRUE(s.WaitForText("QUILLOMATIC ver 2.0"));
    s.Send("q");
    EXPECT_EQ(s.WaitExit(), 0);
}

// The overview's notice row, the notices in its middle.
std::string OverviewRow23(const std::string& told) {
    const std::size_t left = (78 - told.size()) / 2;
    return "│" + std::string(left, ' ') + told + std::string(78 - left - told.size(), ' ') + "│";
}

// The editor's frame names the caller as the file does now: one who logs
// on while the sysop writes is named without a key.
TEST_F(Notices, TheEditorsTargetFollowsACallerWhoLogsOn) {
    auto s = Open({Ada, NodeRecord{}});
    OpenEditor(*s, "2");
    EXPECT_EQ(s->RowText(3), "        ╒═ Quillomat Editor ═════════════════════════════ to Node 2 ═╕          ");
    WriteRecordInPlace(StatusFile(), 2, Grace);
    ASSERT_TRUE(s->WaitForText("Grace Hopper")) << s->RowText(3);
    EXPECT_EQ(s->RowText(3), "        ╒═ Quillomat Editor ═══════════════ to Node 2: Grace Hopper ═╕          ");
    s->Send("\033");
    ASSERT_TRUE(s->WaitForText("QUILLOMATIC ver 2.0"));
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// An alert program that fails, by its exit status or because it is not
// there: told once on the notice row beside the chat request that ran it,
// until the key after; the chat request stays, and the next failure is not
// told again.
TEST_F(Notices, AFailedAlertProgramIsToldOnceBesideTheChatRequest) {
    TempDir programs;
    programs.Write("alert", "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(::chmod(programs.File("alert").c_str(), 0755), 0);
    struct Case {
        std::string Program;
        std::string Told;
    };
    const Case cases[] = {
        {programs.File("alert"), "alert: failed with exit status 3"},
        {programs.File("absent/alert"), "alert: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        auto s = Open({Ada, Grace, Dan}, {"--overview", "--on-event=" + c.Program});
        ASSERT_TRUE(s->WaitForText("   3 Dan W")) << s->RowText(8);
        WriteRecordInPlace(StatusFile(), 2, Asking(Grace));
        ASSERT_TRUE(s->WaitForText(c.Told)) << s->RowText(23);
        EXPECT_EQ(WithoutClock(s->RowText(23)), OverviewRow23(" Node 2 wants to chat! (since hh:mm)   " + c.Told + " "));
        s->Send("\033[B");
        ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(23).find(c.Told) == std::string::npos; })) << s->RowText(23);
        EXPECT_EQ(WithoutClock(s->RowText(23)), OverviewRow23(" Node 2 wants to chat! (since hh:mm) "));
        WriteRecordInPlace(StatusFile(), 3, Asking(Dan));
        ASSERT_TRUE(s->WaitForText("Nodes 2, 3 want to chat!")) << s->RowText(23);
        EXPECT_TRUE(s->WaitQuiet(500));
        EXPECT_EQ(WithoutClock(s->RowText(23)), OverviewRow23(" Nodes 2, 3 want to chat! (since hh:mm) "));
        s->Send("q");
        ASSERT_TRUE(s->WaitForText("Node:"));
        s->Send("q");
        EXPECT_EQ(s->WaitExit(), 0);
    }
}

}  // namespace

}  // namespace quill
