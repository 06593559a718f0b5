// The set-up from the shell: configuration files as the real program reads
// them, --config, and --check on a good board and on each broken one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell_run.h"
#include "bbs/board_store.h"
#include "bbs/config.h"
#include "bbs/history.h"
#include "bbs/node_record.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

namespace fs = std::filesystem;

// A BBS under a DOS emulator, as a sysop sets it up: drive C: a directory,
// the BBS in C:\RA, its messages in C:\RA\NODEMSG\, the state place named
// and not yet made. Everything may be read by another user (nobody), as
// the checks run as one where the test is root.
class Board : public ::testing::Test {
protected:
    // The names on disk are in lower case while the settings say C:\RA, so each run here has to go
    // through the drive mapping and find files whatever their case. The empty second record makes
    // node 2 idle: three records, with callers on nodes 1 and 3 only.
    void SetUp() override {
        fs::create_directories(dir.Path / "c/ra/nodemsg");
        // Others need read and enter rights on the top directory, or the program run as nobody
        // could not reach the board below it.
        fs::permissions(dir.Path, fs::perms(0755));
        dir.Write("c/ra/useron.bbs", EncodeUserOnFile({NamedCaller("Ann Smith"), {}, NamedCaller("Bo Lind")}));
        dir.Write("c/ra/CONFIG.RA", ConfigRecord("C:\\RA\\NODEMSG\\"));
        // Set after the directory is made, so that the umask takes nothing away. With write for
        // all, a message directory problem appears only where a test makes one.
        fs::permissions(dir.Path / "c/ra/nodemsg", fs::perms(0777));
    }

    // A value of nullopt leaves the variable unset, which is not the same as empty. QUILLO_LOG is
    // unset so that one from the tester's own environment cannot move the log away from the state
    // place.
    std::vector<ShellSetting> Settings() const {
        return {{"LC_ALL", "C.UTF-8"},       {"RA", "C:\\RA"},
                {"QUILLO_DRIVE_C", dir.File("c")}, {"QUILLO_STATE", dir.File("state")},
                {"QUILLO_LOG", std::nullopt}};
    }
    // The extra settings go in after the fixture's own, so that for the same name the later one
    // wins: {"RA", std::nullopt} here takes away the RA that Settings() gave.
    ShellRun Run(const std::vector<std::string>& arguments, std::vector<ShellSetting> more = {}) const {
        std::vector<ShellSetting> settings = Settings();
        settings.insert(settings.end(), more.begin(), more.end());
        return RunShell(QUILLOMATIC, arguments, settings);
    }
    // As a user who owns none of it: nobody, where the test may become it.
    ShellRun RunAsNobody(const std::vector<std::string>& arguments) const {
        // --clear-groups drops the groups root belongs to; if they were kept, nobody could still
        // count as a member of group root. The "--" ends setpriv's own options, so what follows
        // reaches the program untouched.
        std::vector<std::string> words = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", QUILLOMATIC};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return RunShell("/usr/bin/setpriv", words, Settings());
    }

    // The checks --check --json made, by subject, and whether all were good.
    static nlohmann::json Checks(const ShellRun& run) {
        // With false as its last argument, parse gives back a discarded value instead of throwing,
        // so a bad document fails with the program's output shown.
        nlohmann::json document = nlohmann::json::parse(run.Out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << run.Out;
        return document;
    }
    // Keeps the order in which the program made its checks, so the first element is the first
    // thing found wrong.
    static std::vector<nlohmann::json> Problems(const nlohmann::json& document) {
        std::vector<nlohmann::json> problems;
        for (const nlohmann::json& check : document["checks"])
            if (!check["ok"].get<bool>()) problems.push_back(check);
        return problems;
    }

    // GoogleTest makes a new fixture object for each test, so each test has a directory of its own
    // and may break the board freely.
    TempDir dir;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// RA is unset in the environment here, so the board can be found only through system.conf.
// ESCDELAY is then given in three places, 40, 60 and the environment, to show which one wins.
TEST_F(Board, TheSystemsFileNamesTheBoardTheUsersWinsAndTheEnvironmentWinsOverBoth) {
    dir.Write("system.conf", "# the board\nRA=" + dir.File("c/ra") + "\nESCDELAY=40\n");
    fs::create_directories(dir.Path / "config/quillomatic");
    // The spaces around the equals sign and the quotes are not part of the value: --config shows
    // it as ESCDELAY=60.
    dir.Write("config/quillomatic/config", "ESCDELAY = '60'\n");
    const std::vector<ShellSetting> files = {{"RA", std::nullopt},
                                             {"QUILLO_SYSTEM_CONFIG", dir.File("system.conf")},
                                             {"XDG_CONFIG_HOME", dir.File("config")}};
    ShellRun list = Run({"--list"}, files);
    EXPECT_EQ(list.Code, 0) << list.Err;
    EXPECT_TRUE(Has(list.Out, "Ann Smith"));

    ShellRun config = Run({"--config"}, files);
    EXPECT_EQ(config.Code, 0) << config.Err;
    EXPECT_TRUE(Has(config.Out, "# " + dir.File("system.conf") + ": read\n")) << config.Out;
    // The newline in front ties the match to the start of a line, so a longer name ending in RA
    // cannot pass for it.
    EXPECT_TRUE(Has(config.Out, "\nRA=" + dir.File("c/ra") + "  # " + dir.File("system.conf") + " line 2\n"));
    EXPECT_TRUE(Has(config.Out, "\nESCDELAY=60  # " + dir.File("config/quillomatic/config") + " line 1\n"));
    EXPECT_TRUE(Has(config.Out, "\nQUILLO_LOG=" + dir.File("state/sent.jsonl") + "  # default\n"));
    EXPECT_TRUE(Has(config.Out, "\n# NO_COLOR is not set: "));

    std::vector<ShellSetting> overridden = files;
    // An escape sequence that clears the screen. The ESC byte must come out as a question mark, so
    // that printing a setting cannot drive the sysop's terminal.
    overridden.push_back({"ESCDELAY", "\x1b[2J"});
    config = Run({"--config"}, overridden);
    EXPECT_TRUE(Has(config.Out, "\nESCDELAY=?[2J  # environment\n")) << config.Out;
}

TEST_F(Board, ALineItCannotUseStopsTheStartWithTheFileTheLineAndWhy) {
    // The first line is good and the second misspells QUILLO_DRIVE_C, so the tests below can tell
    // what is kept from what is refused.
    dir.Write("system.conf", "RA=C:\\RA\nQUILLO_DIRVE_C=/srv/dos/c\n");
    const ShellSetting file{"QUILLO_SYSTEM_CONFIG", dir.File("system.conf")};
    const std::string told = dir.File("system.conf") + " line 2: no setting is called QUILLO_DIRVE_C";
    // The empty list is the full screen. It too must end with 1 and this message, not with the
    // status for a missing terminal, so the configuration has to be judged first.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--list"}, {"--history"}, {"--send=1", "-"}, {"--serve"}, {}}) {
        ShellRun run = Run(arguments, {file});
        EXPECT_EQ(run.Code, 1) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_TRUE(Has(run.Err, "quillomatic: " + told)) << run.Err;
    }
    // Help has to work even when the configuration does not, since it may be what the sysop turns
    // to next.
    EXPECT_EQ(Run({"--help"}, {file}).Code, 0);
    // --config still shows the settings it could use on standard output, with the error beside
    // them on standard error and a status of 1.
    ShellRun config = Run({"--config"}, {file});
    EXPECT_EQ(config.Code, 1);
    EXPECT_TRUE(Has(config.Out, "RA=C:\\RA"));
    EXPECT_TRUE(Has(config.Err, told));
    // For --check the bad line is a finding like the others, so it is told on standard output as a
    // PROBLEM.
    ShellRun check = Run({"--check"}, {file});
    EXPECT_EQ(check.Code, 1);
    EXPECT_TRUE(Has(check.Out, "PROBLEM  configuration: " + told)) << check.Out;
}

TEST_F(Board, CheckOnAGoodBoardSaysAllIsWell) {
    ShellRun run = Run({"--check"});
    EXPECT_EQ(run.Code, 0) << run.Out;
    EXPECT_FALSE(Has(run.Out, "PROBLEM"));
    EXPECT_TRUE(Has(run.Out, "ok       BBS directory: C:\\RA is " + dir.File("c/ra") + " (RA from environment)\n"));
    EXPECT_TRUE(Has(run.Out, "ok       USERON.BBS: C:\\RA\\USERON.BBS (" + dir.File("c/ra/useron.bbs") +
                                 "): 3 records, callers on 2 nodes (1, 3)\n"))
        << run.Out;
    EXPECT_TRUE(Has(run.Out, "ok       message directory: C:\\RA\\NODEMSG\\ is " + dir.File("c/ra/nodemsg") +
                                 ", writable by you"));
    EXPECT_TRUE(Has(run.Out, "ok       drive C: QUILLO_DRIVE_C=" + dir.File("c") + " (environment)\n"));
    // A state place that does not exist yet is no problem; the check says how it would be made and
    // the status stays 0.
    EXPECT_TRUE(Has(run.Out, "ok       state place: " + dir.File("state") +
                                 " (QUILLO_STATE from environment): not there yet, made shared"));
    EXPECT_TRUE(Has(run.Out, "\nAll is well.\n"));

    ShellRun json = Run({"--check", "--json"});
    EXPECT_EQ(json.Code, 0);
    nlohmann::json document = Checks(json);
    EXPECT_TRUE(document["ok"].get<bool>());
    std::vector<std::string> subjects;
    for (const nlohmann::json& check : document["checks"]) subjects.push_back(check["subject"]);
    // The whole list in its order, so a check that is added, dropped or moved in the program has
    // to be changed here as well.
    EXPECT_EQ(subjects, (std::vector<std::string>{"configuration", "BBS directory", "USERON.BBS", "CONFIG.RA",
                                                  "message directory", "drive C", "state place", "history",
                                                  "web token", "directory cache"}));
}

// Each broken set-up: the problem it is told as, with a fix that says
// what to do, and the exit status 1.
TEST_F(Board, CheckFindsEachBrokenSetUpAndSaysWhatToDo) {
    // This directory exists but holds no RA, so the drive mapping itself is good and only the path
    // looked up below it is missing.
    fs::create_directories(dir.Path / "wrong");
    // Settings are laid over the fixture's by Run. Fact and Fix are parts to look for, not whole
    // texts, so the wording around them may change.
    struct Case {
        const char* Name;
        std::vector<ShellSetting> Settings;
        const char* Subject;
        std::string Fact, Fix;
    } cases[] = {
        {"wrong drive mapping", {{"QUILLO_DRIVE_C", dir.File("wrong")}}, "BBS directory",
         "C:\\RA is " + dir.File("wrong") + "/RA, which is not there", "QUILLO_DRIVE_"},
        {"a drive that is no directory", {{"QUILLO_DRIVE_D", dir.File("nowhere")}}, "drive D",
         "QUILLO_DRIVE_D=" + dir.File("nowhere") + " (environment), which is not there",
         "set QUILLO_DRIVE_D to the directory the emulator mounts as drive D"},
        {"RA unset", {{"RA", std::nullopt}}, "BBS directory", "RA is not set", "name the board: add RA="},
        {"RA on a drive without a mapping", {{"RA", "E:\\RA"}}, "BBS directory",
         "Set QUILLO_DRIVE_E to the directory of drive E:", "QUILLO_DRIVE_E=DIR"},
    };
    for (const Case& c : cases) {
        ShellRun run = Run({"--check", "--json"}, c.Settings);
        EXPECT_EQ(run.Code, 1) << c.Name;
        std::vector<nlohmann::json> problems = Problems(Checks(run));
        // This must stop the test, as the lines below read the first element.
        ASSERT_FALSE(problems.empty()) << c.Name << ": " << run.Out;
        // Only the first problem is compared, because one broken setting may spoil later checks
        // too.
        EXPECT_EQ(problems[0]["subject"], c.Subject) << c.Name;
        EXPECT_TRUE(Has(problems[0]["fact"], c.Fact)) << c.Name << ": " << problems[0]["fact"];
        EXPECT_TRUE(Has(problems[0]["fix"], c.Fix)) << c.Name << ": " << problems[0]["fix"];
    }

    // This has to follow the loop. The message directory is checked before the drives, so with
    // D:\MSG already in place the case of drive D would meet another problem first.
    dir.Write("c/ra/CONFIG.RA", ConfigRecord("D:\\MSG"));
    ShellRun unmapped = Run({"--check"});
    EXPECT_EQ(unmapped.Code, 1);
    EXPECT_TRUE(Has(unmapped.Out, "PROBLEM  message directory: D:\\MSG: Set QUILLO_DRIVE_D to the directory of drive D:\n"
                                  "  fix:   add QUILLO_DRIVE_D=DIR to "))
        << unmapped.Out;
}

TEST_F(Board, CheckFindsAMessageDirectoryTheUserCannotWrite) {
    // Write is taken from everyone, the owner included, so an ordinary user running the tests is
    // refused in the directory they made themselves.
    fs::permissions(dir.Path / "c/ra/nodemsg", fs::perms(0555));
    // Permission bits do not hold root back, so as root the check has to run as another user to
    // see the refusal.
    ShellRun run = ::geteuid() == 0 ? RunAsNobody({"--check"}) : Run({"--check"});
    EXPECT_EQ(run.Code, 1) << run.Err;
    EXPECT_TRUE(Has(run.Out, "PROBLEM  message directory: C:\\RA\\NODEMSG\\ is " + dir.File("c/ra/nodemsg") +
                                 ", not writable by you ("))
        << run.Out;
    EXPECT_TRUE(Has(run.Out, "mode 0555\n  fix:   "));
}

TEST_F(Board, CheckFindsASysopOutsideTheStatePlacesGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the state place a group the user is not in";
    fs::create_directories(dir.Path / "state");
    ASSERT_EQ(::chown(dir.File("state").c_str(), 0, 0), 0);
    // Owner and group may do everything, others nothing, and new files take the directory's group.
    // Run as nobody without extra groups, the program is neither owner nor member.
    ASSERT_EQ(::chmod(dir.File("state").c_str(), 02770), 0);
    ShellRun run = RunAsNobody({"--check"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(Has(run.Out, "PROBLEM  state place: " + dir.File("state") +
                                 " (QUILLO_STATE from environment): shared with group root, and you (nobody) are "
                                 "not in that group\n  fix:   adduser nobody root, then log in again\n"))
        << run.Out;

    // The token there: the sysop cannot read it to sign in.
    dir.Write("state/token", std::string(64, 'a') + "\n");
    ASSERT_EQ(::chmod(dir.File("state/token").c_str(), 0640), 0);
    // Others may now enter the directory, so the check gets as far as the token, and it is the
    // token's own mode 0640 that keeps nobody from reading it.
    ASSERT_EQ(::chmod(dir.File("state").c_str(), 02775), 0);
    run = RunAsNobody({"--check"});
    EXPECT_TRUE(Has(run.Out, "PROBLEM  web token: " + dir.File("state/token") + ": you (nobody) cannot read it"))
        << run.Out;
}

TEST_F(Board, CheckFindsATokenOthersMayReadAndSharedFilesTheGroupCannotWrite) {
    fs::create_directories(dir.Path / "state");
    ASSERT_EQ(::chmod(dir.File("state").c_str(), 02770), 0);
    dir.Write("state/token", std::string(64, 'a') + "\n");
    // The 4 at the end lets everyone read the token. The fix asked for below, 640, takes that away
    // and leaves the group its read access.
    ASSERT_EQ(::chmod(dir.File("state/token").c_str(), 0644), 0);
    // The history made by a send, then kept from the group.
    ASSERT_EQ(Run({"--history"}).Code, 0);
    // The directory is shared with its group, but the database in it now belongs to the owner
    // alone; that mismatch is what the check must find.
    ASSERT_EQ(::chmod(dir.File("state/board.db").c_str(), 0600), 0);
    ShellRun run = Run({"--check"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(Has(run.Out, "PROBLEM  web token: " + dir.File("state/token") +
                                 ": others may read or change it, and --serve refuses it"))
        << run.Out;
    EXPECT_TRUE(Has(run.Out, "  fix:   chmod 640 " + dir.File("state/token") + "\n"));
    EXPECT_TRUE(Has(run.Out, "PROBLEM  history: " + dir.File("state/board.db") + ": version " + std::to_string(BoardStoreVersion()) + ", 0 messages, 0 waiting, "))
        << run.Out;
    EXPECT_TRUE(Has(run.Out, "; its group may not write it: owner ")) << run.Out;
    EXPECT_TRUE(Has(run.Out, "  fix:   chmod 660 " + dir.File("state/board.db") + "\n"));
}

// The database's facts, and writes set aside long ago that no program has
// taken in: a sign that another holds it locked.
TEST_F(Board, CheckTellsOfTheDatabaseAndOfWritesLongSetAside) {
    // Asking for the history makes the database even though nothing was sent, hence 0 messages and
    // 0 waiting below.
    ASSERT_EQ(Run({"--history"}).Code, 0);
    ShellRun good = Run({"--check"});
    EXPECT_TRUE(Has(good.Out, "ok       history: " + dir.File("state/board.db") + ": version " + std::to_string(BoardStoreVersion()) + ", 0 messages, 0 waiting, "))
        << good.Out;
    dir.Write("state/board.db-pending", "{}\n");
    // The file was written just now, so its times are set back two minutes to make it look left
    // over. Nothing holds the database locked here: the age alone has to bring the problem.
    const std::time_t then = std::time(nullptr) - 120;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("state/board.db-pending").c_str(), times, 0), 0);
    ShellRun stale = Run({"--check"});
    EXPECT_EQ(stale.Code, 1);
    EXPECT_TRUE(Has(stale.Out, "; writes set aside while another program held it locked have waited since ")) << stale.Out;
    EXPECT_TRUE(Has(stale.Out, "  fix:   wait a moment; if it lasts, end the program that holds it (fuser names it)\n"));
}

TEST_F(Board, CheckTellsOfAMessageThatWaitsFarLongerWhileItsCallerIsOn) {
    // One moment shared by all entries, so the gaps between them are exact whatever time the test
    // takes to build them.
    const auto now = std::chrono::system_clock::now();
    using std::chrono::minutes;
    // Makes one line of the log for a message sent that many minutes ago; read makes the line for
    // its reading, joined to it by the same id.
    auto sent = [&](const char* id, int node, const char* caller, int ago) {
        SentEntry entry;
        entry.Id = id;
        entry.Time = IsoTime(now - minutes(ago));
        entry.Node = node;
        entry.Caller = caller;
        entry.Lines = {"Hello"};
        entry.Via = "shell";
        return SentLine(entry);
    };
    auto read = [&](const char* id, int ago) {
        return EventLine({id, IsoTime(now - minutes(ago)), 0, MessageEvent::Read});
    };
    // Three read within a minute or two; the newest waits two hours for
    // Ann, who is on node 1 all the while.
    std::string history = sent("a", 3, "Bo Lind", 300) + read("a", 299) +
                          sent("b", 3, "Bo Lind", 200) + read("b", 198) +
                          sent("c", 1, "Ann Smith", 180) + read("c", 179);
    // Each history the log of an earlier version, taken in by --history.
    auto kept = [&](const std::string& log) {
        // The whole state place goes, the database with it, so the second history is taken in
        // fresh and not added to the first.
        fs::remove_all(dir.Path / "state");
        fs::create_directories(dir.Path / "state");
        dir.Write("state/sent.jsonl", log);
        ASSERT_EQ(Run({"--history"}).Code, 0);
    };
    kept(history);
    ShellRun good = Run({"--check"});
    EXPECT_EQ(good.Code, 0) << good.Out;
    // The waits are 300 - 299 = 1, 200 - 198 = 2 and 180 - 179 = 1 minutes, told as some 1m over 3
    // messages.
    EXPECT_TRUE(Has(good.Out, "ok       directory cache: messages to callers who were on were read after some 1m (3 lately)"))
        << good.Out;

    // Message d has no read line, and Ann Smith is still on node 1 in USERON.BBS. It was sent 120
    // minutes ago, so it has waited 2h against the usual 1m.
    kept(history + sent("d", 1, "Ann Smith", 120));
    ShellRun stale = Run({"--check"});
    EXPECT_EQ(stale.Code, 1);
    EXPECT_TRUE(Has(stale.Out, "to node 1 (Ann Smith) has waited 2h, others some 1m: the BBS may not see new files"))
        << stale.Out;
    EXPECT_TRUE(Has(stale.Out, "in DOSBox type rescan"));
}

}  // namespace quill
