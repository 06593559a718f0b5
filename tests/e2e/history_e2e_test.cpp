// The sysop's loop closed, end to end: a message sent from the full screen
// and read by the BBS, the history kept by programs at once and in a
// place where it cannot be, --history, --watch and --on-event.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_run.h"
#include "bbs/history.h"
#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// The bytes an xterm sends for F10. They fit the TERM=xterm-256color each full-screen run here is
// started with.
const char* const F10 = "\033[21~";

const NodeRecord Sandra{"Sandra Kowalski", "Sandy", 14400, "Rotterdam", 0, 0, "", 212};
// Status 1 is the one --watch tells as "Uploading/Downloading"; the tests below rely on it.
const NodeRecord Walt{"Walt Brennan", "Sparky", 2400, "Moose Jaw", 1, 0, "", 6};

class HistoryEndToEnd : public ::testing::Test {
protected:
    HistoryEndToEnd() {
        WriteBbs(Bbs, {Sandra, NodeRecord{}, Walt});
        Bbs.Write("message.txt", "Backup at three.\n");
    }
    // The board's state place, where the history is kept; the log of an
    // earlier version there, which it takes in.
    std::string Place() const { return State.Path.string(); }
    std::vector<std::string> Kept(const std::string& place) const {
        return {"QUILLO_STATE=" + place, "QUILLO_LOG=" + place + "/sent.jsonl"};
    }
    std::vector<ShellSetting> Settings(const std::string& place) const {
        return {{"RA", Bbs.Path.string()}, {"QUILLO_STATE", place}, {"QUILLO_LOG", place + "/sent.jsonl"},
                {"LC_ALL", "C.UTF-8"}};
    }
    ShellRun Send(const std::string& nodes, const std::string& place) const {
        return RunShell(QUILLOMATIC, {"--send=" + nodes, Bbs.File("message.txt")}, Settings(place));
    }
    // The history as --history --json prints it, oldest first.
    std::vector<nlohmann::json> Entries() const {
        std::vector<nlohmann::json> entries;
        const ShellRun history = RunShell(QUILLOMATIC, {"--history", "--json"}, Settings(Place()));
        EXPECT_EQ(history.Code, 0) << history.Err;
        for (const std::string& line : LinesOf(history.Out)) entries.push_back(nlohmann::json::parse(line, nullptr, false));
        return entries;
    }

    TempDir Bbs, State;
};

// F10 to node 3, then the BBS shows the message and removes its file: the
// notice and the overview's Msg column tell it, and the history has the
// send and its reading. The seconds they count are the machine's: any.
TEST_F(HistoryEndToEnd, AMessageSentAndReadIsToldAndKept) {
    std::vector<std::string> settings = Kept(Place());
    settings.push_back("TERM=xterm-256color");
    auto s = StartQuillomatic(Bbs, settings, {"--overview"});
    ASSERT_TRUE(s->WaitForText("   3 Walt Brennan")) << s->RowText(8);
    s->Send("\033[B\033[Bs");
    ASSERT_TRUE(s->WaitForText(" Quillomat Editor ")) << s->RowText(3);
    s->Send("Backup at three.");
    ASSERT_TRUE(s->WaitForText("Backup at three."));
    s->Send(F10);
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    s->Send("\033");
    // The Msg column: " wait 0s", or more on a slow machine.
    const auto waiting = [&] { return s->RowText(8).find(" wait ") != std::string::npos; };
    ASSERT_TRUE(s->WaitUntil(waiting)) << s->RowText(8);
    std::vector<nlohmann::json> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["node"], 3);
    EXPECT_EQ(entries[0]["caller"], "Walt Brennan");
    EXPECT_EQ(entries[0]["lines"], nlohmann::json::array({"Backup at three."}));
    EXPECT_EQ(entries[0]["result"], "sent");
    EXPECT_EQ(entries[0]["via"], "overview");

    std::filesystem::remove(Bbs.Path / "msg" / "NODE3.RA");
    const auto told = [&] {
        const std::string row = s->RowText(23);
        return row.find("Node 3 read your message (") != std::string::npos &&
               row.find("s after it was sent).") != std::string::npos;
    };
    ASSERT_TRUE(s->WaitUntil(told)) << s->RowText(23);
    EXPECT_TRUE(s->WaitForText("read    ")) << s->RowText(8);
    entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]["read"].is_string());
    EXPECT_NE(entries[0]["read"], "unknown");
    s->Send("x");
    EXPECT_TRUE(s->WaitUntil([&] { return s->RowText(23).find("read your message") == std::string::npos; }));
}

// A message whose file goes while no program looks is found read at the
// next start, its time unknown.
TEST_F(HistoryEndToEnd, AMessageReadWhileNobodyLookedIsFoundAtTheStart) {
    ASSERT_EQ(Send("1", Place()).Code, 0);
    std::filesystem::remove(Bbs.Path / "msg" / "NODE1.RA");
    std::vector<std::string> settings = Kept(Place());
    settings.push_back("TERM=xterm-256color");
    auto s = StartQuillomatic(Bbs, settings);
    ASSERT_TRUE(s->WaitForText("Sandra Kowalski")) << s->RowText(8);
    ASSERT_TRUE(s->WaitUntil([&] { return Entries().at(0)["read"] == "unknown"; }));
    ShellRun history = RunShell(QUILLOMATIC, {"--history"}, Settings(Place()));
    EXPECT_NE(history.Out.find("read\n"), std::string::npos) << history.Out;
}

// Two programs sending at once: every message kept once, each but the
// last to a node replaced by the next.
TEST_F(HistoryEndToEnd, TwoProgramsSendingAtOnceKeepEveryMessageOnce) {
    constexpr int Each = 100;
    std::vector<pid_t> senders;
    for (int program = 0; program < 2; ++program) {
        pid_t child = ::fork();
        if (child == 0) {
            bool all = true;
            for (int i = 0; i < Each; ++i) all = Send(program == 0 ? "1" : "3", Place()).Code == 0 && all;
            ::_exit(all ? 0 : 1);
        }
        senders.push_back(child);
    }
    for (pid_t child : senders) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::size_t sent = 0, replaced = 0;
    for (const nlohmann::json& entry : Entries()) {
        ASSERT_FALSE(entry.is_discarded());
        ++sent;
        if (entry["replaced"].is_string()) ++replaced;
    }
    EXPECT_EQ(sent, 2u * Each);
    EXPECT_EQ(replaced, 2u * Each - 2) << "each message but the first to a node replaced the one before, unseen";
}

// A history in a place that cannot be made, or in a file that is no
// database: the messages go out all the same, and the sysop is told the
// history was not written.
TEST_F(HistoryEndToEnd, AHistoryThatCannotBeWrittenNeverStopsASend) {
    std::filesystem::create_directory(State.Path / "damaged");
    State.Write("damaged/board.db", "no database");
    for (const std::string& place : {Bbs.File("message.txt") + "/state", State.File("damaged")}) {
        SCOPED_TRACE(place);
        std::filesystem::remove(Bbs.Path / "msg" / "NODE1.RA");
        ShellRun run = Send("1", place);
        EXPECT_EQ(run.Code, 0);
        EXPECT_TRUE(std::filesystem::exists(Bbs.Path / "msg" / "NODE1.RA"));
        EXPECT_NE(run.Err.find("The history could not be written."), std::string::npos) << run.Err;
    }
    std::vector<std::string> settings = Kept(State.File("damaged"));
    settings.push_back("TERM=xterm-256color");
    auto s = StartQuillomatic(Bbs, settings);
    ASSERT_TRUE(s->WaitForText("Sandra Kowalski")) << s->RowText(8);
    OpenEditor(*s, "3");
    s->Send("hello");
    s->Send(F10);
    ASSERT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    EXPECT_TRUE(s->WaitForText("The history could not be written.")) << s->RowText(21);
    EXPECT_TRUE(std::filesystem::exists(Bbs.Path / "msg" / "NODE3.RA"));
}

// One failure, a directory where NODE3.RA should be, sent from the editor
// and from --send: the history keeps it in the same fields and words, only
// the id, the time and where it came from differ.
TEST_F(HistoryEndToEnd, OneFailureIsKeptAlikeWhoeverSentIt) {
    std::filesystem::create_directory(Bbs.Path / "msg" / "NODE3.RA");
    {
        std::vector<std::string> settings = Kept(Place());
        settings.push_back("TERM=xterm-256color");
        auto s = StartQuillomatic(Bbs, settings);
        ASSERT_TRUE(s->WaitForText("Sandra Kowalski")) << s->RowText(8);
        OpenEditor(*s, "3");
        s->Send("Backup at three.");
        ASSERT_TRUE(s->WaitForText("Backup at three."));
        s->Send(F10);
        ASSERT_TRUE(s->WaitForText(" NOT SENT - ")) << s->RowText(19);
        ASSERT_TRUE(s->WaitUntil([&] { return Entries().size() == 1; }));
    }
    EXPECT_EQ(Send("3", Place()).Code, 3);
    const std::vector<nlohmann::json> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["via"], "editor");
    EXPECT_EQ(entries[1]["via"], "shell");
    nlohmann::json editor = entries[0], shell = entries[1];
    for (const char* differs : {"id", "time", "via"}) {
        editor.erase(differs);
        shell.erase(differs);
    }
    EXPECT_EQ(editor, shell);
    EXPECT_EQ(editor["result"], "not sent");
    EXPECT_EQ(editor["path"], Bbs.File("msg/NODE3.RA"));
    EXPECT_EQ(editor["reason"], "cannot write " + Bbs.File("msg/NODE3.RA") + ": not a regular file");
}

// --history for people and for programs, on a log of before, which the
// first run takes in.
TEST_F(HistoryEndToEnd, HistoryPrintsTheMessagesAndWhatBecameOfThem) {
    auto sent = [](const char* id, int node, SendResult result, const char* reason = "") {
        SentEntry entry;
        entry.Id = id;
        entry.Time = "2026-12-25T07:00:00+00:00";
        entry.Node = node;
        entry.Caller = "J\xC3\xBCrgen";
        entry.Lines = {"Hello", "again"};
        entry.Result = result;
        entry.Reason = reason;
        entry.Via = "shell";
        return SentLine(entry);
    };
    State.Write("sent.jsonl", sent("a", 1, SendResult::Sent) + EventLine({"a", "2026-12-25T07:02:00+00:00", 0, MessageEvent::Read}) +
                                  sent("b", 2, SendResult::NotSent, "CONFIG.RA not found") + sent("c", 3, SendResult::Sent) +
                                  EventLine({"c", "2026-12-25T07:03:00+00:00", 0, MessageEvent::Replaced}) +
                                  sent("d", 3, SendResult::ReplacedUnseen) + "no entry\n");
    ShellRun text = RunShell(QUILLOMATIC, {"--history"}, Settings(Place()));
    EXPECT_EQ(text.Code, 0);
    const std::vector<std::string> lines = LinesOf(text.Out);
    ASSERT_EQ(lines.size(), 5u) << text.Out;
    EXPECT_EQ(lines[0], "TIME                       NODE  CALLER  MESSAGE  STATE");
    EXPECT_EQ(lines[1], "2026-12-25T07:00:00+00:00     1  J\xC3\xBCrgen  Hello    read after 2m");
    EXPECT_EQ(lines[2], "2026-12-25T07:00:00+00:00     2  J\xC3\xBCrgen  Hello    NOT SENT: CONFIG.RA not found");
    EXPECT_EQ(lines[3], "2026-12-25T07:00:00+00:00     3  J\xC3\xBCrgen  Hello    replaced");
    EXPECT_TRUE(lines[4].starts_with("2026-12-25T07:00:00+00:00     3  J\xC3\xBCrgen  Hello    waiting ")) << lines[4];
    EXPECT_EQ(text.Err, "quillomatic: sent.jsonl taken into board.db: 4 messages, 1 damaged line skipped\n");
    EXPECT_TRUE(State.Exists("sent.jsonl.imported"));

    ShellRun json = RunShell(QUILLOMATIC, {"--history", "--json"}, Settings(Place()));
    EXPECT_EQ(json.Err, "") << "taken in once";
    EXPECT_EQ(json.Code, 0);
    const std::vector<std::string> objects = LinesOf(json.Out);
    ASSERT_EQ(objects.size(), 4u);
    const nlohmann::json first = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(first["read"], "2026-12-25T07:02:00+00:00");
    EXPECT_TRUE(first["replaced"].is_null());
    EXPECT_EQ(nlohmann::json::parse(objects[2])["replaced"], "2026-12-25T07:03:00+00:00");

    // The newest so many, in the same order, the table as wide as they need.
    ShellRun newest = RunShell(QUILLOMATIC, {"--history=2"}, Settings(Place()));
    EXPECT_EQ(newest.Code, 0);
    EXPECT_EQ(LinesOf(newest.Out), (std::vector<std::string>{lines[0], lines[3], lines[4]})) << newest.Out;
    ShellRun newest_json = RunShell(QUILLOMATIC, {"--history=3", "--json"}, Settings(Place()));
    EXPECT_EQ(LinesOf(newest_json.Out), std::vector<std::string>(objects.begin() + 1, objects.end()));

    std::vector<ShellSetting> none = Settings(Place());
    none[2].second = "";
    ShellRun off = RunShell(QUILLOMATIC, {"--history"}, none);
    EXPECT_EQ(off.Code, 1);
    EXPECT_EQ(off.Err, "quillomatic: no history is kept: QUILLO_LOG is set and empty\n");
}

// A log changed by hand holds controls in its texts (ESC, DEL, C1's CSI):
// neither form of --history lets one reach the terminal.
TEST_F(HistoryEndToEnd, HistoryShowsControlsFromTheLogAsQuestionMarks) {
    SentEntry entry;
    entry.Id = "a";
    entry.Time = "2026-12-25T07:00:00+00:00";
    entry.Node = 1;
    entry.Caller = "Eve\x1B[2J\xC2\x9B" "31m";
    entry.Lines = {"a\x7F" "b\xC2\x85" "c\x1B" "d"};
    entry.Result = SendResult::NotSent;
    entry.Reason = "\xC2\x90" "why";
    entry.Via = "shell";
    State.Write("sent.jsonl", SentLine(entry));
    auto controls = [](const std::string& out) {
        std::string found;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto byte = static_cast<unsigned char>(out[i]);
            const bool c1 = byte == 0xC2 && i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xE0) == 0x80;
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) found += std::to_string(i) + " ";
        }
        return found;
    };
    ShellRun text = RunShell(QUILLOMATIC, {"--history"}, Settings(Place()));
    EXPECT_EQ(text.Code, 0);
    EXPECT_EQ(controls(text.Out), "") << text.Out;
    const std::vector<std::string> lines = LinesOf(text.Out);
    ASSERT_EQ(lines.size(), 2u) << text.Out;
    EXPECT_EQ(lines[1], "2026-12-25T07:00:00+00:00     1  Eve?[2J?31m  a?b?c?d  NOT SENT: ?why");

    ShellRun json = RunShell(QUILLOMATIC, {"--history", "--json"}, Settings(Place()));
    EXPECT_EQ(json.Code, 0);
    EXPECT_EQ(controls(json.Out), "") << json.Out;
    const nlohmann::json object = nlohmann::json::parse(json.Out, nullptr, false);
    EXPECT_EQ(object["caller"], "Eve?[2J?31m");
    EXPECT_EQ(object["lines"], nlohmann::json::array({"a?b?c?d"}));
    EXPECT_EQ(object["reason"], "?why");
}

// --watch --json: each kind of event as it happens.
TEST_F(HistoryEndToEnd, WatchTellsEachEventAsItHappens) {
    ASSERT_EQ(Send("3", Place()).Code, 0);
    ShellFollow watch(QUILLOMATIC, {"--watch", "--json"}, Settings(Place()));
    ASSERT_TRUE(watch.WaitUntilFollowing());
    auto next = [&watch](const char* kind) {
        std::optional<std::string> line = watch.NextLine();
        EXPECT_TRUE(line) << "no " << kind;
        return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    };
    NodeRecord asking = Sandra;
    asking.WantsChat = 1;
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, Walt);
    nlohmann::json online = next("online");
    EXPECT_EQ(online["event"], "online");
    EXPECT_EQ(online["node"], 2);
    EXPECT_EQ(online["name"], "Walt Brennan");
    EXPECT_EQ(online["status_text"], "Uploading/Downloading");
    NodeRecord moved = Walt;
    moved.Status = 2;
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, moved);
    EXPECT_EQ(next("status")["status_text"], "Reading/posting messages");
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 1, asking);
    nlohmann::json chat = next("chat");
    EXPECT_EQ(chat["event"], "chat");
    EXPECT_EQ(chat["node"], 1);
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, NodeRecord{});
    nlohmann::json offline = next("offline");
    EXPECT_EQ(offline["event"], "offline");
    EXPECT_EQ(offline["name"], "Walt Brennan");
    std::filesystem::remove(Bbs.Path / "msg" / "NODE3.RA");
    nlohmann::json read = next("read");
    EXPECT_EQ(read["event"], "read");
    EXPECT_EQ(read["node"], 3);
    EXPECT_EQ(read["name"], "Walt Brennan");  // node 3's caller, who read it
    // After as the history's two times give it.
    const std::vector<nlohmann::json> entries = Entries();
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(entries[0]["read"].is_string());
    EXPECT_EQ(read["after"], *ParseIsoTime(entries[0]["read"]) - *ParseIsoTime(entries[0]["time"]));
    ASSERT_EQ(Send("1", Place()).Code, 0);
    ASSERT_EQ(Send("1", Place()).Code, 0);
    EXPECT_EQ(next("replaced")["event"], "replaced");

    watch.CloseOutput();
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, Walt);
    EXPECT_EQ(watch.Wait(30000), 0) << "a reader gone ends it quietly: " << watch.Err();
}

TEST_F(HistoryEndToEnd, WatchEndsOnTermWithZero) {
    ShellFollow watch(QUILLOMATIC, {"--watch"}, {{"RA", Bbs.Path.string()}});
    ASSERT_TRUE(watch.WaitUntilFollowing());
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, Walt);
    std::optional<std::string> line = watch.NextLine();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(" node 2 online: Walt Brennan (Uploading/Downloading)"), std::string::npos) << *line;
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(30000), 0);
}

// The sysop's program for a chat request: the caller's name, whatever it
// holds, is only a name; one that fails is told once on standard error.
TEST_F(HistoryEndToEnd, OnEventRunsTheProgramWithTheEventAndNothingElse) {
    TempDir work;
    const std::string program = work.File("alert");
    work.Write("alert", "#!/bin/sh\nprintf '%s %s %s\\n' \"$QUILLO_EVENT\" \"$QUILLO_NODE\" \"$QUILLO_NAME\" >> " +
                            work.File("seen") + "\nexit 4\n");
    ::chmod(program.c_str(), 0755);
    // Within the 35 characters a name holds.
    const std::string hostile = "$(touch " + work.File("p") + ")";
    ShellFollow watch(QUILLOMATIC, {"--watch", "--on-event=" + program},
                      {{"RA", Bbs.Path.string()}, {"QUILLO_LOG", ""}, {"XDG_STATE_HOME", work.File("state")}});
    ASSERT_TRUE(watch.WaitUntilFollowing());
    NodeRecord evil = Walt;
    evil.Name = Text(hostile);
    evil.WantsChat = 1;
    WriteRecordInPlace(Bbs.File("USERON.BBS"), 2, evil);
    ASSERT_TRUE(watch.NextLine());  // online
    ASSERT_TRUE(watch.NextLine());  // chat
    std::string seen;
    for (int tries = 0; tries < 1500 && (seen = work.Exists("seen") ? work.Read("seen") : "").empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen, "chat 2 " + hostile + "\n");
    EXPECT_FALSE(work.Exists("p"));
    for (int tries = 0; tries < 1500 && watch.Err().find("exit status 4") == std::string::npos; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(watch.Err().find(program + ": failed with exit status 4"), std::string::npos) << watch.Err();
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(30000), 0);
}

// A double click on a row of the history shows the message whole, as Enter
// does; the button let go after it does not close the window, a key does.
TEST_F(HistoryEndToEnd, ADoubleClickOnARowShowsItsMessage) {
    ASSERT_EQ(Send("1", Place()).Code, 0);
    ASSERT_EQ(Send("3", Place()).Code, 0);
    std::vector<std::string> settings = Kept(Place());
    settings.push_back("TERM=xterm-256color");
    auto s = StartQuillomatic(Bbs, settings);
    ASSERT_TRUE(s->WaitForText("Sandra Kowalski")) << s->RowText(8);
    s->Send("h");
    ASSERT_TRUE(s->WaitForText("Messages Sent")) << s->RowText(2);
    ASSERT_TRUE(s->WaitForText("1 Sandra Kowalski")) << s->RowText(7);
    s->Send("\033[<0;20;7M\033[<0;20;7m\033[<0;20;7M\033[<0;20;7m");  // the older, node 1's, twice
    ASSERT_TRUE(s->WaitForText(" Message to Node 1 ")) << s->RowText(10);
    EXPECT_TRUE(s->WaitQuiet(300));
    EXPECT_TRUE(s->WaitForText(" Message to Node 1 ", 0)) << "closed by the button let go";
    EXPECT_TRUE(s->WaitForText("Backup at three.", 0));
    s->Send("x");
    ASSERT_TRUE(s->WaitUntil([&] { return !s->WaitForText(" Message to Node 1 ", 0); }));
    s->Send("q");
    ASSERT_TRUE(s->WaitForText("Node:"));
    s->Send("q");
    EXPECT_EQ(s->WaitExit(), 0);
}

// H on a history of three messages, in a terminal larger than the PC's
// screen: the list over the whole window, Enter shows a message whole, E
// sends it again, and the browser comes back.
TEST_F(HistoryEndToEnd, TheHistoryScreenReadsAndWritesAgain) {
    // Control bytes too, which E must write again as they were sent.
    Bbs.Write("long.txt", "A notice that runs on past the eighty columns of the PC's screen, all of it shown.\n"
                          "Tab\there, \x01, \x1b and \x7f.\n");
    ASSERT_EQ(RunShell(QUILLOMATIC, {"--send=1", Bbs.File("long.txt")}, Settings(Place())).Code, 0);
    const std::string first = Bbs.Read("msg/NODE1.RA");
    std::filesystem::remove(Bbs.Path / "msg" / "NODE1.RA");
    ASSERT_EQ(Send("3", Place()).Code, 0);
    ASSERT_EQ(Send("3", Place()).Code, 0);
    std::vector<std::string> settings = Kept(Place());
    for (const char* more : {"TERM=xterm-256color", "ESCDELAY=25"}) settings.push_back(more);
    settings.push_back("RA=" + Bbs.Path.string());
    TerminalSession s({QUILLOMATIC}, settings, 40, 120);
    ASSERT_TRUE(s.WaitForText("Sandra Kowalski")) << s.RowText(8);
    EXPECT_TRUE(s.WaitForText("H: history")) << "the hint under the screen";
    s.Send("h");
    ASSERT_TRUE(s.WaitForText("Messages Sent")) << s.RowText(2);
    EXPECT_EQ(s.Columns(), 120);
    EXPECT_TRUE(s.WaitForText("3 Walt Brennan         Backup at three.")) << s.RowText(6);
    EXPECT_NE(s.RowText(7).find("replaced"), std::string::npos) << s.RowText(7);
    // A wider screen gives the first line its room first.
    EXPECT_NE(s.RowText(8).find("A notice that runs on past the eighty columns of the PC's"), std::string::npos)
        << s.RowText(8);
    s.Send("\033[F\r");  // End, Enter
    ASSERT_TRUE(s.WaitForText(" Message to Node 1 ")) << s.RowText(18);
    EXPECT_TRUE(s.WaitForText("to Sandra Kowalski"));
    s.Send("x");
    ASSERT_TRUE(s.WaitUntil([&] { return s.RowText(18).find("Message to Node 1") == std::string::npos; }));
    s.Send("e");
    ASSERT_TRUE(s.WaitForText(" to Node 1: Sandra Kowalski ")) << s.RowText(9);
    s.Send(F10);
    ASSERT_TRUE(s.WaitForText(" Message Sent to Node 1!"));
    s.Send("\033");
    ASSERT_TRUE(s.WaitForText("Messages Sent"));
    EXPECT_TRUE(s.WaitUntil([&] { return s.RowText(6).find("1 Sandra Kowalski") != std::string::npos; }))
        << s.RowText(6);
    s.Send("q");
    ASSERT_TRUE(s.WaitForText("Node:"));
    s.Send("q");
    EXPECT_EQ(s.WaitExit(), 0);
    std::vector<nlohmann::json> entries = Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back()["via"], "editor");
    EXPECT_EQ(entries.back()["node"], 1);
    EXPECT_EQ(entries.back()["lines"][0], "A notice that runs on past the eighty columns of the PC's");
    // The bytes were kept as sent, which E wrote again; --history shows
    // their controls as '?'.
    EXPECT_EQ(Bbs.Read("msg/NODE1.RA"), first);
    EXPECT_EQ(entries.back()["lines"][2], "Tab?here, ?, ? and ?.");
}

}  // namespace

}  // namespace quill
