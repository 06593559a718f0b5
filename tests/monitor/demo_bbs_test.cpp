// The demo BBS writer: what it leaves in the directory is what the monitor
// and the editor read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "monitor/node_record.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

TEST(DemoBbsTest, WritesAStatusFileAndAConfigPointingIntoTheDemo) {
    TempDir dir;
    std::string demo = dir.File("demo");
    std::string command = std::string(QUILL_DEMO_TOOL) + " '" + demo + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::string status = dir.Read("demo/USERON.BBS");
    ASSERT_EQ(status.size() % NodeRecordSize, 0u);
    std::size_t nodes = status.size() / NodeRecordSize;
    EXPECT_GE(nodes, 8u);
    std::set<int> statuses;
    int idle = 0, chatty = 0;
    std::uint16_t slowest = 65535, fastest = 0;
    std::size_t longest_location = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        NodeRecordBytes bytes;
        std::copy_n(status.begin() + static_cast<std::ptrdiff_t>(i * NodeRecordSize), NodeRecordSize, bytes.begin());
        NodeRecord r = DecodeNodeRecord(bytes);
        if (r.Name.empty()) {
            ++idle;
            continue;
        }
        statuses.insert(r.Status);
        if (r.Status == 255) {
            EXPECT_FALSE(r.StatusDescription.empty());
        }
        chatty += r.WantsChat == 1;
        slowest = std::min(slowest, r.Baud);
        fastest = std::max(fastest, r.Baud);
        longest_location = std::max(longest_location, r.Location.size());
    }
    EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 255}));
    EXPECT_GE(idle, 1);
    EXPECT_GE(chatty, 1);
    EXPECT_EQ(slowest, 300);
    EXPECT_EQ(fastest, 65535);
    EXPECT_EQ(longest_location, 25u);

    std::string config = dir.Read("demo/CONFIG.RA");
    ASSERT_EQ(config.size(), 6331u);
    std::string message_dir = config.substr(3028, static_cast<unsigned char>(config[3027]));
    EXPECT_EQ(message_dir.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(message_dir));
    EXPECT_EQ(std::filesystem::canonical(message_dir).parent_path(), std::filesystem::canonical(demo));
}

}  // namespace

}  // namespace quill
