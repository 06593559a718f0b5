// The demo BBS writer: what it leaves in the directory is what the monitor
// and the editor read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "bbs/dos_path.h"
#include "bbs/node_record.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// What the writer prints, NAME=value a line.
std::map<std::string, std::string> Settings(const std::string& output) {
    std::map<std::string, std::string> settings;
    std::istringstream lines(output);
    // Splits at the first equals sign, so a value may contain more of them. Lines without one are
    // skipped, which lets the wordier output be compared with that of --env.
    for (std::string line; std::getline(lines, line);)
        if (std::size_t equals = line.find('='); equals != std::string::npos)
            settings[line.substr(0, equals)] = line.substr(equals + 1);
    return settings;
}

// A command that cannot be started gives empty output, which the caller's comparisons then reject.
// A nonzero exit status fails the test here.
std::string Output(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    // Appends by the count read, as the buffer has no terminating zero, and stops when a read
    // gives nothing.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

TEST(DemoBbsTest, WritesAStatusFileAndAConfigPointingIntoTheDemo) {
    TempDir dir;
    std::string demo = dir.File("demo");
    const std::string tool = QUILL_DEMO_TOOL;
    // Both forms tell how to run on it; --env says nothing else.
    std::string told = Output(tool + " '" + demo + "'");
    // The second run writes into the folder the first one filled, so the files checked below are
    // those of a repeated run.
    std::string env = Output(tool + " --env '" + demo + "'");
    std::map<std::string, std::string> settings = Settings(env);
    EXPECT_EQ(Settings(told), settings);
    EXPECT_EQ(env, "RA=C:\\RA\nQUILLO_DRIVE_C=" + demo + "\n");

    // Laid out as DOS leaves it: names in mixed case, a DOS path in CONFIG.RA.
    EXPECT_TRUE(dir.Exists("demo/ra/useron.bbs"));
    EXPECT_TRUE(dir.Exists("demo/ra/CONFIG.RA"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path / "demo/ra/nodemsg"));
    std::string config = dir.Read("demo/ra/CONFIG.RA");
    // Must hold before the next line reads at fixed offsets. The byte at 3027 is the length, 14
    // here, and the text follows it; the cast keeps a length above 127 from turning negative.
    ASSERT_EQ(config.size(), 6331u);
    EXPECT_EQ(config.substr(3028, static_cast<unsigned char>(config[3027])), "C:\\RA\\NODEMSG\\");
    // The program finds both files, and the message folder, from what it printed.
    EnvironmentScope environment({{"RA", settings["RA"]}, {"QUILLO_DRIVE_C", settings["QUILLO_DRIVE_C"]}});
    // Asked for in capitals, yet the lower-case name on disk is what must come back.
    EXPECT_EQ(FindBbsFile("", "USERON.BBS").Path, dir.File("demo/ra/useron.bbs"));
    EXPECT_EQ(FindBbsFile("", "CONFIG.RA").Path, dir.File("demo/ra/CONFIG.RA"));
    // Drive C stands for the demo folder, so the DOS path ends in its ra/nodemsg. The file is not
    // there yet and keeps the name asked for.
    EXPECT_EQ(BbsFileToWrite("C:\\RA\\NODEMSG\\", "NODE1.RA").Path, dir.File("demo/ra/nodemsg/NODE1.RA"));

    std::string status = dir.Read("demo/ra/useron.bbs");
    // A partial record at the end would make the division below drop it unnoticed.
    ASSERT_EQ(status.size() % NodeRecordSize, 0u);
    std::size_t nodes = status.size() / NodeRecordSize;
    EXPECT_GE(nodes, 8u);
    std::set<int> statuses;
    int idle = 0, chatty = 0;
    // Each starts at the far end of the range, so the first caller's speed replaces it.
    std::uint16_t slowest = 65535, fastest = 0;
    std::size_t longest_location = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        NodeRecordBytes bytes;
        std::copy_n(status.begin() + static_cast<std::ptrdiff_t>(i * NodeRecordSize), NodeRecordSize, bytes.begin());
        NodeRecord r = DecodeNodeRecord(bytes);
        // A record without a name is an idle node. It is left out of the figures below, so its
        // other fields cannot supply a status or a speed.
        if (r.Name.empty()) {
            ++idle;
            continue;
        }
        statuses.insert(r.Status);
        // Status 255 has to bring its own description.
        if (r.Status == 255) {
            EXPECT_FALSE(r.StatusDescription.empty());
        }
        chatty += r.WantsChat == 1;
        slowest = std::min(slowest, r.Baud);
        fastest = std::max(fastest, r.Baud);
        longest_location = std::max(longest_location, r.Location.size());
    }
    // An exact match: a missing status fails, and so does one outside the set, such as 8.
    EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 255}));
    EXPECT_GE(idle, 1);
    EXPECT_GE(chatty, 1);
    // The slowest and fastest callers and the longest location are required exactly, so the demo
    // data must keep a caller at each of these limits.
    EXPECT_EQ(slowest, 300);
    EXPECT_EQ(fastest, 65535);
    EXPECT_EQ(longest_location, 25u);
}

}  // namespace

}  // namespace quill
