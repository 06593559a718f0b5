// The settings: the configuration files' lines, the order of the
// environment, the user's file, the system's file and the defaults, and the
// state place's modes.
#include "runtime/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/state_place.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// Masking with 07777 drops the file type but keeps the set-group-id bit beside the permissions, so
// a shared directory compares as 02770 and not 0770.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The two files of a test, the system's and the user's, read in place of
// the machine's and the user's own; the load is undone after the test.
class ConfigurationFiles : public ::testing::Test {
protected:
    // The environment is put back before the reload, because LoadConfiguration finds its files
    // through it: the other way round, the test's own files would be loaded again and stay for the
    // next test.
    void TearDown() override {
        scope_.reset();
        LoadConfiguration();
    }
    // Writes both files, points the environment at them and loads, in that order. RA is unset so
    // that a value from outside the test can't hide the one in the files.
    void Use(const std::string& system_text, const std::string& user_text,
             std::vector<EnvironmentScope::Setting> more = {}) {
        dir.Write("system.conf", system_text);
        std::filesystem::create_directories(dir.Path / "config/quillomatic");
        dir.Write("config/quillomatic/config", user_text);
        // The test's own settings last: they win.
        more.insert(more.begin(), {{"RA", std::nullopt},
                                   {"QUILLO_SYSTEM_CONFIG", dir.File("system.conf")},
                                   {"XDG_CONFIG_HOME", dir.File("config")}});
        // The scope applies its settings from first to last, which lets a name in more override
        // the same name above. It must stand before the load, which looks for the files by these
        // variables.
        scope_ = std::make_unique<EnvironmentScope>(more);
        LoadConfiguration();
    }
    std::string UserFile() const { return dir.File("config/quillomatic/config"); }
    TempDir dir;

private:
    // Empty until Use runs. Held by pointer so that TearDown can end it before it reloads.
    std::unique_ptr<EnvironmentScope> scope_;
};

}  // namespace

// Covers blanks around name and value, a backslash taken as it is, quotes that keep an inner
// blank, a CR before the line end, an indented comment and a last line without a line end.
TEST(ConfigurationLines, SettingsCommentsBlanksAndQuotes) {
    const ParsedConfiguration parsed = ParseConfiguration(
        "# the board\n"
        "\n"
        "   RA = C:\\RA  \n"
        "QUILLO_DRIVE_C=\"/srv/dos/c drive\"\r\n"
        "  # QUILLO_DRIVE_D=/nowhere\n"
        "QUILLO_LOG=''\n"
        "ESCDELAY=50\n"
        "QUILLO_SERVE=[::1]:8080\n"
        "QUILLO_PUBLIC=yes");
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(parsed.Problems.empty()) << parsed.Problems.front().Why;
    // Must stop the test on a mismatch: the loop below runs over the parsed settings and would
    // index past expected if there were more than six.
    ASSERT_EQ(parsed.Settings.size(), 6u);
    struct {
        const char* Name;
        const char* Value;
        int Line;
    } expected[] = {{"RA", "C:\\RA", 3},      {"QUILLO_DRIVE_C", "/srv/dos/c drive", 4}, {"QUILLO_LOG", "", 6},
                    {"ESCDELAY", "50", 7}, {"QUILLO_SERVE", "[::1]:8080", 8},         {"QUILLO_PUBLIC", "yes", 9}};
    for (std::size_t i = 0; i < parsed.Settings.size(); ++i) {
        EXPECT_EQ(parsed.Settings[i].Name, expected[i].Name);
        EXPECT_EQ(parsed.Settings[i].Value, expected[i].Value) << expected[i].Name;
        EXPECT_EQ(parsed.Settings[i].Line, expected[i].Line) << expected[i].Name;
    }
}

// Each bad line comes third, after a comment and a good RA line. That fixes the number to expect,
// and the single setting left shows that a bad line neither gets in nor takes the good one with
// it.
TEST(ConfigurationLines, EachLineItCannotUseIsToldWithItsNumberAndWhy) {
    // Why is only a part of the message, matched anywhere in it. Some cases sit just past a rule:
    // 70000 is above the highest port, 65535, and "a,,b" has an empty name between its commas.
    struct {
        const char* Line;
        const char* Why;
    } cases[] = {
        {"RA /srv/bbs", "not NAME=value"},
        {"ra=/srv/bbs", "no setting's name"},
        {"=/srv/bbs", "no setting's name"},
        {"QUILLO_RA=/srv/bbs", "no setting is called QUILLO_RA"},
        {"QUILLO_DRIVE_c=/srv/dos/c", "one letter from A to Z follows QUILLO_DRIVE_"},
        {"QUILLO_DRIVE_CD=/srv/dos/c", "one letter from A to Z follows QUILLO_DRIVE_"},
        {"TERM=vt100", "TERM is read from the environment only"},
        {"QUILLO_SYSTEM_CONFIG=/etc/other.conf", "from the environment only"},
        {"QUILLO_DRIVE_C=srv/dos/c", "QUILLO_DRIVE_C: give the whole path"},
        {"QUILLO_STATE=", "QUILLO_STATE: give the whole path"},
        {"ESCDELAY=-5", "ESCDELAY: give a whole number"},
        {"ESCDELAY=25ms", "ESCDELAY: give a whole number"},
        {"QUILLO_MOUSE=maybe", "QUILLO_MOUSE: give yes or no"},
        {"QUILLO_SERVE=localhost", "QUILLO_SERVE: give ADDRESS:PORT"},
        {"QUILLO_SERVE=127.0.0.1:70000", "QUILLO_SERVE: give ADDRESS:PORT"},
        {"QUILLO_SERVER_NAMES=bbs.example.org:443", "QUILLO_SERVER_NAMES: give host names"},
        {"QUILLO_SERVER_NAMES=a,,b", "QUILLO_SERVER_NAMES: give host names"},
        {"RA=/srv/\x1b[2Jbbs", "RA: a control character in the value"},
    };
    for (const auto& c : cases) {
        const ParsedConfiguration parsed = ParseConfiguration(std::string("# first\nRA=/srv/bbs\n") + c.Line + "\n");
        ASSERT_EQ(parsed.Problems.size(), 1u) << c.Line;
        EXPECT_EQ(parsed.Problems[0].Line, 3) << c.Line;
        EXPECT_NE(parsed.Problems[0].Why.find(c.Why), std::string::npos) << c.Line << ": " << parsed.Problems[0].Why;
        EXPECT_EQ(parsed.Settings.size(), 1u) << "the good line is kept: " << c.Line;
    }
}

// ESCDELAY is given in all three places, 40, 60 and 80, and the environment's 80 wins. RA stands
// twice in the user's file, where the later line wins over both the earlier one and the system's.
TEST_F(ConfigurationFiles, TheEnvironmentWinsThenTheUsersFileThenTheSystemsThenTheDefault) {
    Use("RA=/srv/system\nQUILLO_DRIVE_C=/srv/dos/c\nESCDELAY=40\nQUILLO_PUBLIC=yes\n",
        "RA=/srv/user\nRA=/srv/user/later\nESCDELAY=60\n", {{"ESCDELAY", "80"}, {"QUILLO_MOUSE", std::nullopt}});
    const SettingValue ra = LookUpSetting("RA");
    EXPECT_EQ(ra.Value, "/srv/user/later");
    EXPECT_EQ(ra.Where(), UserFile() + " line 2");
    EXPECT_EQ(LookUpSetting("QUILLO_DRIVE_C").Where(), dir.File("system.conf") + " line 2");
    EXPECT_EQ(Setting("QUILLO_DRIVE_C"), "/srv/dos/c");
    EXPECT_EQ(LookUpSetting("ESCDELAY").Where(), "environment");
    EXPECT_EQ(SettingNumber("ESCDELAY"), 80);
    EXPECT_TRUE(SettingSwitch("QUILLO_PUBLIC"));
    // QUILLO_MOUSE has a default and NO_COLOR has none, which is why one answers "default" and the
    // other "not set".
    EXPECT_EQ(LookUpSetting("QUILLO_MOUSE").Where(), "default");
    EXPECT_TRUE(SettingSwitch("QUILLO_MOUSE"));
    EXPECT_EQ(LookUpSetting("NO_COLOR").Where(), "not set");
    EXPECT_EQ(LookUpSetting("QUILLO_DRIVE_D").Value, std::nullopt);

    // The families' members set, and every other row, in the table's order.
    const std::vector<std::string> names = SettingNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLO_DRIVE_C"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "QUILLO_DRIVE_D"), 0);
    // Should RA be missing, find gives end() and the comparison fails, so this checks its presence
    // as well as its place.
    EXPECT_LT(std::find(names.begin(), names.end(), "RA"), std::find(names.begin(), names.end(), "QUILLO_DRIVE_C"));
    const Configuration& config = CurrentConfiguration();
    // The system's file is entry 0 and the user's entry 1.
    ASSERT_EQ(config.Files.size(), 2u);
    EXPECT_TRUE(config.Files[0].Found && config.Files[1].Found);
    EXPECT_EQ(config.FirstProblem(), "");
}

// "soon" and "perhaps" can't be used, so the defaults 25 and off apply. "0" does count as off: the
// mouse is on by default, so a false here can only come from the value.
TEST_F(ConfigurationFiles, AStrayValueInTheEnvironmentLeavesTheDefault) {
    Use("", "", {{"ESCDELAY", "soon"}, {"QUILLO_MOUSE", "0"}, {"QUILLO_PUBLIC", "perhaps"}});
    EXPECT_EQ(SettingNumber("ESCDELAY"), 25);
    EXPECT_FALSE(SettingSwitch("QUILLO_MOUSE"));
    EXPECT_FALSE(SettingSwitch("QUILLO_PUBLIC"));
}

TEST_F(ConfigurationFiles, TheHistoryAndTheTokenFollowTheStatePlaceTheFileNames) {
    Use("QUILLO_STATE=/var/lib/quillomatic\n", "");
    EXPECT_EQ(Setting("QUILLO_STATE"), "/var/lib/quillomatic");
    EXPECT_EQ(StateDirectory(), "/var/lib/quillomatic");
    {
        // The test environment sets QUILLO_LOG to empty, which would hide the default. No reload
        // is needed after unsetting it, as a lookup sees the environment as it is at that moment.
        EnvironmentScope no_log_set({{"QUILLO_LOG", std::nullopt}});
        EXPECT_EQ(LookUpSetting("QUILLO_LOG").Value, "/var/lib/quillomatic/sent.jsonl");
        EXPECT_EQ(LookUpSetting("QUILLO_LOG").Where(), "default");
    }
    // Set and empty, in the environment as the tests have it: no history.
    EXPECT_EQ(LookUpSetting("QUILLO_LOG").Value, "");
}

TEST_F(ConfigurationFiles, AFileItCannotReadOrUseIsToldWithoutItsSettings) {
    Use("RA=/srv/bbs\nQUILLO_LOG=relative.jsonl\n", "");
    EXPECT_EQ(CurrentConfiguration().FirstProblem(),
              dir.File("system.conf") + " line 2: QUILLO_LOG: give the whole path, from / on");
    EXPECT_EQ(Setting("RA"), "/srv/bbs");

    // A directory in the file's place is a problem of the whole file, so it is told without a line
    // number.
    std::filesystem::remove(UserFile());
    std::filesystem::create_directory(UserFile());
    LoadConfiguration();
    EXPECT_EQ(CurrentConfiguration().Files[1].Problems.size(), 1u);
    EXPECT_EQ(CurrentConfiguration().Files[1].Told(CurrentConfiguration().Files[1].Problems[0]),
              UserFile() + ": not a regular file");

    // 70 KiB of '#' is one long comment, which would raise no problem by its content: what is
    // reported can only be the size.
    dir.Write("system.conf", std::string(70 * 1024, '#'));
    std::filesystem::remove(UserFile());
    LoadConfiguration();
    EXPECT_NE(CurrentConfiguration().FirstProblem().find("longer than 64 KiB"), std::string::npos);
    // A missing file is simply not found. With the system's file refused too, RA from the earlier
    // load must be gone.
    EXPECT_FALSE(CurrentConfiguration().Files[1].Found);
    EXPECT_EQ(LookUpSetting("RA").Value, std::nullopt);
}

// An empty QUILLO_SYSTEM_CONFIG takes the system's file off the list, and a relative
// XDG_CONFIG_HOME is passed over for .config below HOME. Only paths are compared, so /home/sysop
// needn't exist.
TEST_F(ConfigurationFiles, NoSystemFileWhenTheTestsSaySoAndTheUsersBelowHome) {
    Use("", "", {{"QUILLO_SYSTEM_CONFIG", ""}, {"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/sysop"}});
    EXPECT_EQ(ConfigurationPaths(), std::vector<std::string>{"/home/sysop/.config/quillomatic/config"});
}

TEST(StatePlace, NamedItIsMadeSharedOtherwisePrivateAndItsFilesFollow) {
    TempDir dir;
    const std::string named = dir.File("shared/state");
    {
        EnvironmentScope scope({{"QUILLO_STATE", named}});
        // A umask of 022 would take group write from a plain mkdir. The parent shows its effect
        // with 0755, while the state directory must still come out as 02770.
        const mode_t umask = ::umask(022);
        ASSERT_EQ(MakeStateDirectory(named), 0);
        ::umask(umask);
        EXPECT_EQ(ModeOf(named), 02770u);
        EXPECT_EQ(ModeOf(dir.File("shared")), 0755u);
        EXPECT_TRUE(IsSharedDirectory(named));
        EXPECT_EQ(StateFileMode(named), 0660u);
        // With true as second argument the group may read the file but not write it.
        EXPECT_EQ(StateFileMode(named, true), 0640u);
    }
    // QUILLO_STATE no longer names a directory here, so this one is made for its owner alone.
    const std::string other = dir.File("private/state");
    ASSERT_EQ(MakeStateDirectory(other), 0);
    EXPECT_EQ(ModeOf(other), 0700u);
    EXPECT_FALSE(IsSharedDirectory(other));
    EXPECT_EQ(StateFileMode(other, true), 0600u);

    // A file made under a umask that would keep the group out is the group's.
    const std::string file = named + "/sent.jsonl";
    // Mode 0600 stands in for what such a umask would leave.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The scope has ended, so that the file is to be shared must be told from the directory itself
    // and not from QUILLO_STATE.
    EXPECT_TRUE(FitStateFileMode(fd, named));
    ::close(fd);
    EXPECT_EQ(ModeOf(file), 0660u);
}

}  // namespace quill
