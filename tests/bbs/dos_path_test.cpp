// The BBS's paths, DOS and Linux forms, on a tree laid out as a DOS BBS
// leaves it on a Linux disk: the drives' directories in lower case.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bbs/dos_path.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

enum class Use { Read, Write };

struct PathCase {
    std::string Ra;  // "-" for unset
    bool DriveC = true;
    std::string Directory;  // as CONFIG.RA holds it
    std::string Name;
    Use For = Use::Write;
    std::string Path;  // expected; {T} stands for the tree
    FileProblem Problem = FileProblem::None;
    std::string Named = {};  // expected when given
    char Drive = 0;
};

std::string InTree(std::string text, const std::string& tree) {
    for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, tree);
    return text;
}

// c/ and d/ are drives C: and D:; linux/bbs is a BBS kept the Linux way.
void LayOutTree(const TempDir& dir) {
    for (const char* folder : {"c/ra/nodemsg", "c/both", "d/bbs/msg", "linux/bbs/msg"})
        std::filesystem::create_directories(dir.Path / folder);
    for (const char* file : {"c/ra/useron.bbs", "c/ra/Config.Ra", "c/ra/nodemsg/node3.ra", "c/both/USERON.BBS",
                             "c/both/useron.bbs", "c/both/nODE1.RA", "c/both/Node1.ra", "c/both/NODE2.RA",
                             "c/both/node2.ra", "linux/bbs/USERON.BBS"})
        dir.Write(file, "x");
}

}  // namespace

TEST(BbsPaths, DosAndLinuxPathsLeadToTheFileInAnyCase) {
    TempDir dir;
    LayOutTree(dir);
    const std::string tree = dir.Path.string();
    // RA + "/USERON.BBS" at exactly the length a text holds, and one more.
    const std::string fits = tree + "/" + std::string(255 - tree.size() - 12, 'x');
    const std::string over = fits + "x";
    const PathCase cases[] = {
        // RA in DOS form; the BBS's own files in lower or mixed case.
        {"C:\\RA", true, "", "USERON.BBS", Use::Read, "{T}/c/ra/useron.bbs", {}, "C:\\RA\\USERON.BBS"},
        {"c:/ra/", true, "", "CONFIG.RA", Use::Read, "{T}/c/ra/Config.Ra", {}, "c:/ra/CONFIG.RA"},
        // The message directory with a drive, rooted, relative, empty.
        {"C:\\RA", true, "C:\\RA\\NODEMSG\\", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA", {},
         "C:\\RA\\NODEMSG\\NODE1.RA"},
        {"C:\\RA", true, "\\RA\\NODEMSG", "NODE3.RA", Use::Write, "{T}/c/ra/nodemsg/node3.ra"},
        {"C:\\RA", true, "NODEMSG", "node2.ra", Use::Write, "{T}/c/ra/nodemsg/NODE2.RA", {}, "C:\\RA\\NODEMSG\\node2.ra"},
        {"C:\\", true, "RA\\NODEMSG\\", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA"},
        {"C:\\RA", true, "C:RA/NodeMsg", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA"},
        {"C:\\RA", true, "", "NODE1.RA", Use::Write, "{T}/c/ra/NODE1.RA", {}, "C:\\RA\\NODE1.RA"},
        {"C:\\RA", true, "C:\\RA\\NOPE\\", "NODE1.RA", Use::Write, "{T}/c/ra/NOPE/NODE1.RA"},
        // A rooted path is on RA's drive; on C: when RA is a Linux path.
        {"D:\\BBS", false, "\\BBS\\MSG", "NODE1.RA", Use::Write, "{T}/d/bbs/msg/NODE1.RA"},
        {"{T}/linux/bbs/", true, "\\RA\\NODEMSG\\", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA"},
        // A backslash makes a Linux-looking path DOS: rooted on C:.
        {"{T}/linux/bbs", true, "/ra\\nodemsg", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA"},
        // "." and ".." as DOS takes them: ".." at a drive's root stays there,
        // with either slash, in RA and in the directory text alike.
        {"C:\\RA", true, "C:\\..\\..\\..\\..\\tmp\\elsewhere", "NODE1.RA", Use::Write,
         "{T}/c/tmp/elsewhere/NODE1.RA", {}, "C:\\..\\..\\..\\..\\tmp\\elsewhere\\NODE1.RA"},
        {"C:\\..\\..\\etc", true, "", "USERON.BBS", Use::Read, "{T}/c/etc/USERON.BBS"},
        {"c:/../../ra/", true, "", "USERON.BBS", Use::Read, "{T}/c/ra/useron.bbs"},
        {"C:\\RA", true, "..\\..\\..\\RA\\.\\NODEMSG\\", "NODE3.RA", Use::Write, "{T}/c/ra/nodemsg/node3.ra"},
        {"C:\\RA", true, "../../../tmp", "NODE1.RA", Use::Write, "{T}/c/tmp/NODE1.RA"},
        {"C:\\RA", true, "\\..\\RA/NODEMSG/..", "NODE1.RA", Use::Write, "{T}/c/ra/NODE1.RA"},
        {"C:\\RA", true, "C:..\\..", "NODE1.RA", Use::Write, "{T}/c/NODE1.RA"},
        {"D:\\BBS", false, "..\\..\\BBS\\MSG\\.", "NODE1.RA", Use::Write, "{T}/d/bbs/msg/NODE1.RA"},
        // Off a drive they are the Linux path's own.
        {"{T}/linux/bbs", false, "../bbs/msg", "NODE1.RA", Use::Write, "{T}/linux/bbs/../bbs/msg/NODE1.RA"},
        // Linux paths: as written, relative ones in RA's directory.
        {"{T}/linux/bbs", false, "", "USERON.BBS", Use::Read, "{T}/linux/bbs/USERON.BBS", {},
         "{T}/linux/bbs/USERON.BBS"},
        {"{T}/linux/bbs", false, "msg/", "NODE1.RA", Use::Write, "{T}/linux/bbs/msg/NODE1.RA", {},
         "{T}/linux/bbs/msg/NODE1.RA"},
        {"{T}/linux/bbs", false, "{T}/d/bbs/msg", "NODE1.RA", Use::Write, "{T}/d/bbs/msg/NODE1.RA"},
        // Of names that differ only in case the exact one wins, else the first in sorted order.
        {"C:\\BOTH", true, "", "USERON.BBS", Use::Read, "{T}/c/both/USERON.BBS"},
        {"C:\\BOTH", true, "", "NODE1.RA", Use::Write, "{T}/c/both/Node1.ra"},
        {"C:\\BOTH", true, "", "NODE2.RA", Use::Write, "{T}/c/both/NODE2.RA"},
        // Drives without a mapping; a path on a drive of its own needs none for RA.
        {"C:\\RA", false, "", "USERON.BBS", Use::Read, "", FileProblem::DriveNotMapped, "C:\\RA\\USERON.BBS", 'C'},
        {"C:\\RA", false, "D:\\BBS\\MSG", "NODE1.RA", Use::Write, "{T}/d/bbs/msg/NODE1.RA"},
        {"{T}/linux/bbs", true, "e:\\msg", "NODE1.RA", Use::Write, "", FileProblem::DriveNotMapped,
         "e:\\msg\\NODE1.RA", 'E'},
        {"{T}/linux/bbs", false, "\\RA\\NODEMSG", "NODE1.RA", Use::Write, "", FileProblem::DriveNotMapped, {}, 'C'},
        // RA unset: its files in the root as ever, but flagged; a path of its own is fine.
        {"-", true, "", "USERON.BBS", Use::Read, "/USERON.BBS", FileProblem::RaNotSet, "/USERON.BBS"},
        {"-", true, "", "NODE1.RA", Use::Write, "/NODE1.RA", FileProblem::RaNotSet},
        {"", true, "MSG", "NODE1.RA", Use::Write, "/MSG/NODE1.RA", FileProblem::RaNotSet},
        {"-", true, "C:\\RA\\NODEMSG", "NODE1.RA", Use::Write, "{T}/c/ra/nodemsg/NODE1.RA"},
        // Never cut short.
        {fits, true, "", "USERON.BBS", Use::Read, fits + "/USERON.BBS"},
        {over, true, "", "USERON.BBS", Use::Read, "", FileProblem::TooLong, over + "/USERON.BBS"},
        {"C:\\RA", true, "\\" + std::string(250, 'x'), "NODE1.RA", Use::Write, "", FileProblem::TooLong},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE("RA=" + c.Ra + " directory=" + c.Directory + " name=" + c.Name);
        EnvironmentScope environment({
            {"RA", c.Ra == "-" ? std::nullopt : std::optional<std::string>(InTree(c.Ra, tree))},
            {"QUILLO_DRIVE_C", c.DriveC ? std::optional<std::string>(tree + "/c") : std::nullopt},
            {"QUILLO_DRIVE_D", tree + "/d/"},
            {"QUILLO_DRIVE_E", std::nullopt},
        });
        const std::string directory = InTree(c.Directory, tree);
        BbsPath path = c.For == Use::Read ? FindBbsFile(directory, c.Name) : BbsFileToWrite(directory, c.Name);
        EXPECT_EQ(path.Problem, c.Problem);
        EXPECT_EQ(path.Path, InTree(c.Path, tree));
        EXPECT_EQ(path.Drive, c.Drive);
        if (!c.Named.empty()) {
            EXPECT_EQ(path.Named, InTree(c.Named, tree));
        }
    }
}

TEST(BbsPaths, ARelativeRaLiesInTheCurrentDirectory) {
    TempDir dir;
    LayOutTree(dir);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path);
    {
        EnvironmentScope environment({{"RA", "LINUX\\BBS"}});
        EXPECT_EQ(FindBbsFile("", "useron.bbs").Path, "linux/bbs/USERON.BBS");
        EXPECT_EQ(BbsFileToWrite("msg", "NODE1.RA").Path, "linux/bbs/msg/NODE1.RA");
    }
    std::filesystem::current_path(old);
}

TEST(BbsPaths, TheSysopIsToldWhatToSet) {
    BbsPath unmapped{FileProblem::DriveNotMapped, "", "C:\\RA\\USERON.BBS", 'C'};
    EXPECT_EQ(PathProblemText(unmapped), "Set QUILLO_DRIVE_C to the directory of drive C:");
    EXPECT_EQ(DriveVariable('d'), "QUILLO_DRIVE_D");
    EXPECT_EQ(DriveHint('d'), "Set QUILLO_DRIVE_D to the directory of drive D:");
    EXPECT_EQ(PathProblemText(BbsPath{FileProblem::RaNotSet, "/USERON.BBS", "/USERON.BBS"}), "RA is not set");
    EXPECT_EQ(PathProblemText(BbsPath{FileProblem::TooLong, "", "x"}), "path longer than 255 characters");
    EXPECT_EQ(PathProblemText(BbsPath{FileProblem::None, "/srv/bbs/USERON.BBS", "/srv/bbs/USERON.BBS"}), "");
}

TEST(BbsPaths, ADriveOrABackslashMakesAPathDos) {
    for (const char* dos : {"C:\\RA", "c:", "z:/bbs", "\\RA", "RA\\NODEMSG", "/srv/odd\\name"})
        EXPECT_TRUE(IsDosPath(dos)) << dos;
    for (const char* linux_path : {"/srv/bbs", "bbs/msg", "", "1:/x", "/srv/c:/x"})
        EXPECT_FALSE(IsDosPath(linux_path)) << linux_path;
}

}  // namespace quill
