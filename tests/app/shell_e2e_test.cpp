// The program from the shell, without a terminal: --help, --version and
// --list against fixtures, byte for byte, and every exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell_run.h"
#include "bbs/node_record.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

std::string Fixture(const std::string& name) {
    // Opened as binary so that the bytes come back exactly as stored, since the tests compare
    // whole outputs.
    std::ifstream in(std::string(SHELL_FIXTURES) + "/" + name, std::ios::binary);
    // A missing fixture is named here instead of showing only as a difference from an empty text.
    // It cannot be an ASSERT, which works only in functions that return nothing.
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every kind of record --list shows: CP437 letters and a picture, the
// widest name the field holds, idle nodes, the BBS's own status text, an
// unknown status, the largest numbers.
std::vector<NodeRecord> FixtureNodes() {
    // A record's place gives its node number, so the two empty ones are idle nodes 3 and 7. The
    // escapes are CP437 bytes: \x81 is ü, \x94 is ö, \x03 the heart and \xAB the half sign, which
    // the JSON test expects back in UTF-8.
    return {
        {"Sandra Kowalski", "Sandy", 14400, "Rotterdam, NL", 0, 0, "", 212},
        {"J\x81rgen M\x94ller", "Z\x81gvogel", 9600, "K\x94ln", 2, 1, "", 1377},
        {},
        {"Anna-Katharina von Hohenzollern-Ost", "", 300, "Truth or Consequences, NM", 3, 0, "", 0},
        {"Rosa Ferreira", "Fado \x03", 65535, "Porto", 255, 2, "Playing Trade Wars \xAB", 65535},
        {"New Caller", "", 1200, "Somewhere", 9, 1, "", 1},
        {},
    };
}

// Run with a locale of UTF-8 and the BBS in RA, unless the settings say
// otherwise.
ShellRun Quillomatic(const std::vector<std::string>& arguments, std::vector<ShellSetting> settings = {},
                     const std::string& out_path = "") {
    // Put in front so that an LC_ALL from the test comes later and wins, as the JSON test needs
    // when it asks for the C locale.
    settings.insert(settings.begin(), {"LC_ALL", "C.UTF-8"});
    return RunShell(QUILLOMATIC, arguments, settings, out_path);
}

// Each test gets a fresh BBS directory with the seven fixture records. RA is not set by itself: a
// test that needs the board passes Ra(), and the exit cases put their own value there.
class ShellModes : public ::testing::Test {
protected:
    // The name is in lower case on purpose, while the program's messages call it USERON.BBS, so a
    // plain --list already shows that case does not matter.
    void SetUp() override { Bbs.Write("useron.bbs", EncodeUserOnFile(FixtureNodes())); }
    ShellSetting Ra() const { return {"RA", Bbs.Path.string()}; }
    TempDir Bbs;
};

}  // namespace

TEST_F(ShellModes, HelpAndVersionNeedNoTerminal) {
    for (const char* help : {"--help", "-h"}) {
        ShellRun run = Quillomatic({help});
        EXPECT_EQ(run.Code, 0) << help;
        EXPECT_EQ(run.Out, Fixture("help.txt")) << help;
        EXPECT_EQ(run.Err, "");
    }
    for (const char* version : {"--version", "-V"}) {
        ShellRun run = Quillomatic({version});
        EXPECT_EQ(run.Code, 0) << version;
        // The version comes from the build, so a new release needs no change here.
        EXPECT_EQ(run.Out, std::string("quillomatic ") + QUILL_VERSION + "\n");
        EXPECT_EQ(run.Err, "");
    }
}

TEST_F(ShellModes, ListForPeopleFindsTheStatusFileInAnyCase) {
    ShellRun run = Quillomatic({"--list"}, {Ra()});
    EXPECT_EQ(run.Code, 0);
    // The same fixture also serves the mapped drive and the record cut short, so a change in the
    // layout of the list is made in one file and tested in three places.
    EXPECT_EQ(run.Out, Fixture("list.txt"));
    EXPECT_EQ(run.Err, "");
}

TEST_F(ShellModes, ListForProgramsIsOneJsonDocumentOfEveryRecord) {
    // UTF-8 whatever the locale.
    ShellRun run = Quillomatic({"--list", "--json"}, {Ra(), {"LC_ALL", "C"}});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, Fixture("list.json"));
    EXPECT_EQ(run.Err, "");

    nlohmann::json document = nlohmann::json::parse(run.Out);
    const nlohmann::json& nodes = document.at("nodes");
    // The sizes must agree before the loop, which uses the same index in both lists. Idle nodes
    // count too, so all seven records are in the document.
    ASSERT_EQ(nodes.size(), FixtureNodes().size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].at("node"), i + 1);
        // A node is online when its record has a name, which makes nodes 3 and 7 the ones that are
        // not.
        EXPECT_EQ(nodes[i].at("online"), !FixtureNodes()[i].Name.empty());
    }
    EXPECT_EQ(nodes[1].at("name"), "Jürgen Möller");
    EXPECT_EQ(nodes[4].at("handle"), "Fado ♥");
    EXPECT_EQ(nodes[4].at("status_text"), "Playing Trade Wars ½");
    EXPECT_EQ(nodes[4].at("wants_chat"), false);
}

TEST_F(ShellModes, ListOnAMappedDosDriveAsTheFullScreenFindsIt) {
    TempDir drive;
    std::filesystem::create_directories(drive.Path / "bbs");
    // Drive letter, directory and file all differ in case from what is on disk: c:\BBS has to lead
    // through QUILLO_DRIVE_C to bbs/UserOn.Bbs and give the same list.
    drive.Write("bbs/UserOn.Bbs", EncodeUserOnFile(FixtureNodes()));
    ShellRun run = Quillomatic({"--list"}, {{"RA", "c:\\BBS"}, {"QUILLO_DRIVE_C", drive.Path.string()}});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, Fixture("list.txt"));
}

namespace {

// One run and all it should leave behind. OutPath is last and has a default, so only the case that
// sends its output elsewhere needs to give it.
struct ExitCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<ShellSetting> Settings;  // {BBS} in a value stands for the BBS directory
    int Code;
    std::string Err;  // {BBS} likewise
    // Compared as it stands, without the {BBS} replacement that Err gets.
    std::string Out;
    std::string OutPath = "";
};

std::string WithBbs(std::string text, const std::string& bbs) {
    // The 5 is the length of the mark {BBS}. Each search starts again at the beginning, so the
    // directory put in must not contain the mark itself. With /tmp/x, "{BBS}/cut" becomes
    // "/tmp/x/cut".
    for (std::size_t at; (at = text.find("{BBS}")) != std::string::npos;) text.replace(at, 5, bbs);
    return text;
}

}  // namespace

TEST_F(ShellModes, EachExitCodeWithItsMessage) {
    const std::string hint = "Try 'quillomatic --help' for more information.\n";
    std::filesystem::create_directories(Bbs.Path / "cut");
    // This makes a directory that is itself called USERON.BBS, so the name is found but is not a
    // file.
    std::filesystem::create_directories(Bbs.Path / "folder/USERON.BBS");
    std::filesystem::create_directories(Bbs.Path / "fifo");
    // Opening a FIFO for reading waits until someone writes, and nobody does here, so a program
    // that did not look at the file type first would hang the test.
    ASSERT_EQ(::mkfifo((Bbs.Path / "fifo/USERON.BBS").c_str(), 0600), 0);
    std::filesystem::create_directories(Bbs.Path / "device");
    // The type that counts is that of the link's target: /dev/zero gives bytes without end, so
    // reading it to the end would never finish.
    std::filesystem::create_symlink("/dev/zero", Bbs.Path / "device/USERON.BBS");
    // Seven records of 214 bytes make 1498, and the 100 added leave a rest too short for a record.
    // The whole records are still listed, but the status is 1.
    Bbs.Write("cut/USERON.BBS", EncodeUserOnFile(FixtureNodes()) + std::string(100, 'x'));

    // Status 2 is for wrong arguments, 1 for a board or an output that fails, 69 for the full
    // screen without a terminal. Control characters in a path come out as question marks: \xC2\x9B
    // and the lone \x9C become one each, while \xC3\xA9, an é, stays. Some literals are split in
    // two because a hex escape would otherwise swallow the digit after it.
    const std::vector<ExitCase> cases = {
        {"unknown option", {"--bogus"}, {}, 2, "quillomatic: unrecognized option '--bogus'\n" + hint, ""},
        {"json alone", {"--json"}, {}, 2, "quillomatic: --json goes with --list, --history, --watch or --check only\n" + hint, ""},
        {"RA unset",
         {"--list"},
         {{"RA", std::nullopt}},
         1,
         "quillomatic: cannot find USERON.BBS: RA is not set; set it to the BBS's home directory\n",
         ""},
        {"RA empty",
         {"--list", "--json"},
         {{"RA", ""}},
         1,
         "quillomatic: cannot find USERON.BBS: RA is not set; set it to the BBS's home directory\n",
         ""},
        {"no status file",
         {"--list"},
         {{"RA", "{BBS}/nowhere"}},
         1,
         "quillomatic: cannot read {BBS}/nowhere/USERON.BBS: not found\n",
         ""},
        {"a directory in its place",
         {"--list"},
         {{"RA", "{BBS}/folder"}},
         1,
         "quillomatic: cannot read {BBS}/folder/USERON.BBS: not a regular file\n",
         ""},
        {"a FIFO in its place, which would block",
         {"--list"},
         {{"RA", "{BBS}/fifo"}},
         1,
         "quillomatic: cannot read {BBS}/fifo/USERON.BBS: not a regular file\n",
         ""},
        {"a device in its place, which never ends",
         {"--list"},
         {{"RA", "{BBS}/device"}},
         1,
         "quillomatic: cannot read {BBS}/device/USERON.BBS: not a regular file\n",
         ""},
        {"drive not mapped",
         {"--list"},
         {{"RA", "D:\\BBS"}, {"QUILLO_DRIVE_D", std::nullopt}},
         1,
         "quillomatic: cannot find D:\\BBS\\USERON.BBS: Set QUILLO_DRIVE_D to the directory of drive D:\n",
         ""},
        {"control bytes in the path",
         {"--list"},
         {{"RA", "{BBS}/\x1b]0;x\x07"}},
         1,
         "quillomatic: cannot read {BBS}/?]0;x?/USERON.BBS: not found\n",
         ""},
        {"C1 controls in the path, as UTF-8 and alone",
         {"--list"},
         {{"RA", "{BBS}/\xC2\x9B" "2J\xC2\x9D" "0;x\x9C\xC3\xA9"}},
         1,
         "quillomatic: cannot read {BBS}/?2J?0;x?\xC3\xA9/USERON.BBS: not found\n",
         ""},
        {"a record cut short",
         {"--list"},
         {{"RA", "{BBS}/cut"}},
         1,
         "quillomatic: {BBS}/cut/USERON.BBS: the last 100 bytes are not a whole record of 214 and are left out\n",
         Fixture("list.txt")},
        {"output cannot be written",
         {"--list"},
         {Ra()},
         1,
         "quillomatic: cannot write to standard output: No space left on device\n",
         "",
         "/dev/full"},
        {"the full screen without a terminal",
         {"notes.txt"},
         {Ra()},
         69,
         "Quillomatic needs a terminal.\n"
         "Without one, 'quillomatic --list' shows who is online; 'quillomatic --help' tells more.\n",
         ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<ShellSetting> settings;
        // An unset value is passed on as unset and not as an empty text, so that "RA unset" and
        // "RA empty" stay two different cases.
        for (const auto& [name, value] : c.Settings)
            settings.emplace_back(name, value ? std::optional(WithBbs(*value, Bbs.Path.string())) : std::nullopt);
        // /dev/full opens like any file but refuses each write for lack of space, which gives a
        // failing output without filling a disk.
        ShellRun run = Quillomatic(c.Arguments, settings, c.OutPath);
        // These checks do not stop the loop, so one run shows all the cases that fail, each under
        // its name.
        EXPECT_EQ(run.Code, c.Code);
        EXPECT_EQ(run.Err, WithBbs(c.Err, Bbs.Path.string()));
        EXPECT_EQ(run.Out, c.Out);
    }
}

}  // namespace quill
