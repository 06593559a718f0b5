// A live board end to end: the real program on each of its screens while
// the test rewrites USERON.BBS as a BBS does (cut to nothing and written
// again after a pause, renamed over, replaced by things that are no file,
// its directory swapped), and what the sysop sees meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bbs/status_file.h"
#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"

namespace quill {

namespace {

const NodeRecord Ada{"Ada Lovelace", "Countess", 9600, "London", 2, 0, "", 1843};
const NodeRecord Grace{"Grace Hopper", "Amazing Grace", 2400, "Arlington, VA", 0, 1, "", 1947};
const NodeRecord Alan{"Alan Turing", "Prof", 14400, "Wilmslow", 3, 0, "", 1912};
const NodeRecord Final{"Final Caller", "Last", 28800, "Oslo", 1, 0, "", 7};

enum class Screen { Browser, Overview, Editor };

struct LiveBoard : ::testing::Test {
    TempDir Bbs;
    std::string StatusFile() const { return Bbs.File("USERON.BBS"); }

    // The screen open on the board, the first caller on show.
    std::unique_ptr<TerminalSession> Open(Screen screen, const std::vector<NodeRecord>& nodes) {
        WriteBbs(Bbs, nodes);
        std::vector<std::string> args;
        if (screen == Screen::Overview) args.push_back("--overview");
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"}, args);
        if (screen == Screen::Overview) {
            EXPECT_TRUE(s->WaitForText("Node Name")) << s->RowText(4);
        } else {
            EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        }
        if (screen == Screen::Editor) OpenEditor(*s, "2");
        EXPECT_TRUE(s->WaitQuiet());
        return s;
    }
    // Cut to nothing, a pause, then written again: DOS COPY, cat >.
    void Rewrite(TerminalSession& s, const std::vector<NodeRecord>& nodes, int gap_ms) const {
        std::ofstream(StatusFile(), std::ios::binary | std::ios::trunc).flush();
        Pump(s, gap_ms);
        std::ofstream(StatusFile(), std::ios::binary | std::ios::trunc) << EncodeUserOnFile(nodes);
    }
    // Reads what the program writes meanwhile.
    static void Pump(TerminalSession& s, int ms) {
        s.WaitUntil([] { return false; }, ms);
    }
    static int Bells(const std::string& output) {
        return static_cast<int>(std::count(output.begin(), output.end(), '\a'));
    }
    static bool Running(TerminalSession& s) { return !s.WaitExit(0).has_value(); }
};

struct EveryScreen : LiveBoard, ::testing::WithParamInterface<Screen> {};

// 200 rewrites with the file empty between 0 and 100 ms: none ends the
// run; the same bytes again ring nothing and restart no "since"; the last
// state shows.
TEST_P(EveryScreen, TruncatingRewritesNeverEndTheRun) {
    const std::vector<NodeRecord> nodes{Ada, Grace, Alan};
    auto s = Open(GetParam(), nodes);
    const std::size_t before = s->Output().size();
    std::mt19937 random(17);
    for (int round = 0; round < 200; ++round) {
        Rewrite(*s, nodes, static_cast<int>(random() % 101));
        ASSERT_TRUE(Running(*s)) << "round " << round << "\n" << s->RowText(1);
    }
    Pump(*s, 300);
    const std::string during = s->Output().substr(before);
    EXPECT_EQ(Bells(during), 0) << "a chat request asked long ago rang again";
    if (GetParam() == Screen::Overview) {
        EXPECT_TRUE(s->WaitForText("   2 Grace Hopper")) << s->RowText(7);
        EXPECT_EQ(CellsAt(*s, 75, 7, 5), U"    -") << "since restarted: " << s->RowText(7);
    }
    Rewrite(*s, {Final, Grace, Alan}, 40);
    if (GetParam() == Screen::Editor) {
        EXPECT_TRUE(Running(*s));
        s->Send("\033");
        ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(3).find("Quillomat Editor") == std::string::npos; }));
    }
    EXPECT_TRUE(s->WaitForText("Final Caller")) << s->RowText(8) << "\n" << s->RowText(6);
    EXPECT_TRUE(Running(*s));
}

std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
    constexpr const char* Names[] = {"Browser", "Overview", "Editor"};
    return Names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryScreen, ::testing::Values(Screen::Browser, Screen::Overview, Screen::Editor),
                         ScreenName);

// Once the screen is up no state of the file ends the run at a key: the
// key acts on the records as last read whole, the notice row says what is
// wrong, and the panel follows the file until it is right.
TEST_F(LiveBoard, NoStateOfTheFileEndsTheRunAtAKey) {
    const NodeRecord Dan{"Dan W", "Danny", 2400, "Leeds", 0, 0, "", 26};
    const auto row = [](const std::string& between) { return std::string(8, ' ') + "│" + between + "│" + std::string(10, ' '); };
    const std::string not_in_file = row(" Baud........ │" + std::string(8, ' ') + "** Not In USERON.BBS **" + std::string(14, ' '));
    struct Case {
        const char* What;
        std::function<void(const std::string& path)> Break;
        std::string Told;  // row 17
        std::string Panel;  // row 10 of node 2 once it is told
    };
    const Case cases[] = {
        {"a directory in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         row(std::string(14, ' ') + " USERON.BBS not a regular file " + std::string(15, ' ')),
         row(" Baud........ │     2400 bps" + std::string(32, ' '))},
        // DOS's TYPE stops at the 1Ah of Dan's 26 calls.
        {"left short by TYPE",
         [&](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << EncodeUserOnFile({Ada, Dan}).substr(0, 426);
         },
         row("   USERON.BBS: the last 212 bytes are not a whole record    "), not_in_file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto s = Open(Screen::Browser, {Ada, Dan});
        s->Send("n");
        ASSERT_TRUE(s->WaitForText("Dan W")) << s->RowText(8);
        c.Break(StatusFile());
        s->Send("p");
        ASSERT_TRUE(s->WaitForText("Ada Lovelace")) << s->RowText(8);
        s->Send("n");
        ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(17) == c.Told; })) << s->RowText(17);
        ASSERT_TRUE(s->WaitUntil([&] { return s->RowText(10) == c.Panel; })) << s->RowText(10);
        s->Send("x");
        EXPECT_TRUE(s->WaitQuiet(300));
        EXPECT_TRUE(Running(*s));
        EXPECT_EQ(s->RowText(6), row("  Node: 2                ↓ Who's Online ↓                   "));
        std::filesystem::remove_all(StatusFile());
        RenameNewFileOver(StatusFile(), {Ada, Dan});
        EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(17) == row(std::string(60, ' ')); })) << s->RowText(17);
        EXPECT_TRUE(s->WaitForText("Dan W")) << s->RowText(8);
        s->Send("q");
        EXPECT_EQ(s->WaitExit(), 0);
    }
}

// USERON.BBS cut to three whole records while node 5 is on show: its
// caller is gone from the panel at once, which says the node is not in the
// file, and comes back with the record.
TEST_F(LiveBoard, ANodeCutFromTheFileIsNoLongerShown) {
    const NodeRecord Dan{"Dan W", "Danny", 2400, "Leeds", 0, 0, "", 26};
    auto s = Open(Screen::Browser, {Ada, Grace, Alan, Final, Dan});
    s->Send("nnnn");
    ASSERT_TRUE(s->WaitForText("Dan W")) << s->RowText(8);
    std::ofstream(StatusFile(), std::ios::binary | std::ios::trunc) << EncodeUserOnFile({Ada, Grace, Alan});
    ASSERT_TRUE(s->WaitForText("** Not In USERON.BBS **")) << s->RowText(10);
    for (int r = 8; r <= 14; ++r) EXPECT_EQ(s->RowText(r).find("Dan W"), std::string::npos) << s->RowText(r);
    EXPECT_NE(s->RowText(6).find("Node: 5 "), std::string::npos) << s->RowText(6);
    std::ofstream(StatusFile(), std::ios::binary | std::ios::trunc) << EncodeUserOnFile({Ada, Grace, Alan, Final, Dan});
    EXPECT_TRUE(s->WaitForText("Dan W")) << s->RowText(8);
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// The BBS's directory replaced three ways: the overview shows the new
// directory's callers by itself, and goes on following them.
TEST_F(LiveBoard, TheDirectoryReplacedIsFollowed) {
    struct Case {
        const char* What;
        bool Link;
        std::function<void(const std::filesystem::path& home, const std::filesystem::path& link)> Replace;
    };
    const Case cases[] = {
        {"removed and made again", false,
         [](const std::filesystem::path& home, const std::filesystem::path&) {
             std::filesystem::remove_all(home);
             std::filesystem::create_directory(home);
         }},
        {"renamed away, a new one in its place", false,
         [](const std::filesystem::path& home, const std::filesystem::path&) {
             std::filesystem::rename(home, home.string() + ".old");
             std::filesystem::create_directory(home);
         }},
        {"RA a link switched to another directory", true,
         [](const std::filesystem::path& home, const std::filesystem::path& link) {
             std::filesystem::create_directory(home.string() + ".two");
             std::filesystem::create_directory_symlink(home.string() + ".two", link.string() + ".new");
             std::filesystem::rename(link.string() + ".new", link);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir top;
        const std::filesystem::path home = top.Path / "bbs", link = top.Path / "ra";
        std::filesystem::create_directory(home);
        std::filesystem::create_directory_symlink(home, link);
        auto write_bbs = [](const std::filesystem::path& dir, const std::vector<NodeRecord>& nodes) {
            std::ofstream(dir / "USERON.BBS", std::ios::binary) << EncodeUserOnFile(nodes);
            std::filesystem::create_directories(dir / "msg");
            std::ofstream(dir / "CONFIG.RA", std::ios::binary) << ConfigRecord((dir / "msg").string());
        };
        write_bbs(home, {Ada});
        auto s = std::make_unique<TerminalSession>(
            std::vector<std::string>{QUILLOMATIC, "--overview"},
            std::vector<std::string>{"TERM=xterm-256color", "RA=" + (c.Link ? link : home).string()});
        ASSERT_TRUE(s->WaitForText("   1 Ada Lovelace")) << s->RowText(6);
        c.Replace(home, link);
        const std::filesystem::path now = c.Link ? std::filesystem::path(home.string() + ".two") : home;
        write_bbs(now, {Alan});
        ASSERT_TRUE(s->WaitForText("   1 Alan Turing")) << s->RowText(6);
        std::ofstream(now / "USERON.BBS", std::ios::binary | std::ios::trunc) << EncodeUserOnFile({Grace});
        EXPECT_TRUE(s->WaitForText("   1 Grace Hopper")) << s->RowText(6);
        EXPECT_TRUE(Running(*s));
    }
}

// USERON.BBS replaced for a while by what is no file of records: the last
// good screen stays, the notice row says what is wrong, and the callers
// show again once it is right.
TEST_F(LiveBoard, AFileNotRightForAWhileIsToldAndFollowedBack) {
    struct Case {
        const char* What;
        std::function<void(const std::string& path)> Break;
        const char* Told;
    };
    std::vector<Case> cases = {
        {"a directory",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         "USERON.BBS not a regular file"},
        {"a FIFO",
         [](const std::string& path) {
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "USERON.BBS not a regular file"},
        {"a device",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_symlink("/dev/null", path);
         },
         "USERON.BBS not a regular file"},
    };
    if (::geteuid() != 0)
        cases.push_back(
            {"unreadable", [](const std::string& path) { ::chmod(path.c_str(), 0); }, "USERON.BBS not readable"});
    for (Screen screen : {Screen::Browser, Screen::Overview}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.What);
            auto s = Open(screen, {Ada, Grace});
            c.Break(StatusFile());
            const int row = screen == Screen::Browser ? 17 : 23;
            ASSERT_TRUE(s->WaitForText(c.Told)) << s->RowText(row);
            EXPECT_TRUE(s->WaitForText("Ada Lovelace")) << "the last good screen";
            std::filesystem::remove_all(StatusFile());
            RenameNewFileOver(StatusFile(), {Alan, Grace});
            ASSERT_TRUE(s->WaitForText("Alan Turing")) << s->RowText(8);
            EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(row).find(c.Told) == std::string::npos; }));
            s->Send("q");
            if (screen == Screen::Overview) {
                ASSERT_TRUE(s->WaitForText("Node:"));
                s->Send("q");
            }
            EXPECT_EQ(s->WaitExit(), 0);
        }
    }
}

// A file of 100 MB: only the records of the highest node there can be are
// read, and the sysop is told once that the rest was left out. It costs
// what a file of one record does: the peak resident memory is held to the
// same program's on one record, which is the program's own (a sanitizer's
// build is several times the size of another).
TEST_F(LiveBoard, AHugeFileIsReadOnlyAsFarAsTheHighestNode) {
    auto peak_kb = [](pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        long kb = 0;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) kb = std::stol(line.substr(6));
        return kb;
    };
    long one_record_kb = 0;
    {
        WriteBbs(Bbs, {Ada});
        auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"}, {"--overview"});
        ASSERT_TRUE(s->WaitForText("   1 Ada Lovelace")) << s->RowText(6);
        WriteRecordInPlace(StatusFile(), 1, Alan);
        ASSERT_TRUE(s->WaitForText("   1 Alan Turing")) << s->RowText(6);
        one_record_kb = peak_kb(s->Pid());
    }
    WriteBbs(Bbs, {Ada});
    ASSERT_EQ(::truncate(StatusFile().c_str(), 100 << 20), 0);
    auto s = StartQuillomatic(Bbs, {"TERM=xterm-256color"}, {"--overview"});
    ASSERT_TRUE(s->WaitForText("   1 Ada Lovelace")) << s->RowText(6);
    EXPECT_TRUE(s->WaitForText("the records past node 999 are left out")) << s->RowText(23);
    WriteRecordInPlace(StatusFile(), 1, Alan);
    ASSERT_TRUE(s->WaitForText("   1 Alan Turing")) << s->RowText(6);
    EXPECT_LT(peak_kb(s->Pid()) - one_record_kb, 4 * 1024) << "peak resident memory in kB past one record's "
                                                           << one_record_kb;
}

// A chat flag that goes on and off every 5 ms: the bell rings once for the
// node, not at every request.
// Toggled for a few seconds, well within the bell's quiet ten, then left
// asking from another place: the program may have looked only at the
// last write, as it does on a loaded machine, and rings once all the same.
// Once the place shows, every bell of the writes before is out.
TEST_F(LiveBoard, AToggingChatFlagRingsOnce) {
    NodeRecord asking = Ada;
    auto s = Open(Screen::Browser, {Ada});
    const std::size_t before = s->Output().size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int toggle = 0; std::chrono::steady_clock::now() < until; ++toggle) {
        asking.WantsChat = toggle % 2;
        WriteRecordInPlace(StatusFile(), 1, asking);
        Pump(*s, 5);
    }
    asking.WantsChat = 1;
    asking.Location = Text("Reykjavik");
    WriteRecordInPlace(StatusFile(), 1, asking);
    ASSERT_TRUE(s->WaitForText("Reykjavik")) << s->RowText(11);
    EXPECT_TRUE(s->WaitForText("wants to chat")) << s->RowText(17);
    EXPECT_EQ(Bells(s->Output().substr(before)), 1);
    EXPECT_TRUE(Running(*s));
}

}  // namespace

}  // namespace quill
