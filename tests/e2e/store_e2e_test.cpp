// The board's memory from the outside, the real program against the
// faults a shared database meets: many senders at once, a full disk, a
// lock another program holds, a database damaged or read-only, a log of
// before with a line of 100 MB, two followers of one read, and two web
// servers of one board. After each, nothing stored is lost and every
// send went out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_run.h"
#include "bbs/history.h"
#include "bbs/node_message.h"
#include "e2e/quillomatic_run.h"
#include "support/bbs_files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

namespace quill {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const char* const F10 = "\033[21~";

// A sanitizer's allocator keeps what is freed a while and shadows the
// rest: the program's memory is its own only without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OwnAllocator = false;
#else
constexpr bool OwnAllocator = true;
#endif
const NodeRecord Sandra{"Sandra Kowalski", "Sandy", 14400, "Rotterdam", 0, 0, "", 212};
const NodeRecord Walt{"Walt Brennan", "Sparky", 2400, "Moose Jaw", 1, 0, "", 6};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits for a condition, a short step at a time, up to most.
bool Within(std::chrono::milliseconds most, const std::function<bool()>& condition) {
    for (const auto until = std::chrono::steady_clock::now() + most; std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Debian's sqlite3 holding the board's database in an exclusive
// transaction, as a sysop looking into it (or any program) may.
class LockHolder {
public:
    explicit LockHolder(const std::string& database) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp("sqlite3", "sqlite3", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        const std::string begin = "BEGIN EXCLUSIVE;\nSELECT 'locked';\n";
        [[maybe_unused]] const ssize_t written = ::write(in_, begin.data(), begin.size());
        std::string said;
        char block[256];
        for (ssize_t got; !Has(said, "locked") && (got = ::read(out_, block, sizeof block)) > 0;)
            said.append(block, static_cast<std::size_t>(got));
        held_ = Has(said, "locked");
    }
    ~LockHolder() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (pid_ <= 0) return;
        const std::string end = "ROLLBACK;\n";
        [[maybe_unused]] const ssize_t written = ::write(in_, end.data(), end.size());
        ::close(in_);
        ::close(out_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool held_ = false;
};

// The real program serving the board on a free port, with the settings given.
class Served {
public:
    Served(const std::string& program, const std::vector<ShellSetting>& settings, const std::string& token_path)
        : run_(program, {"--serve=127.0.0.1:0"}, settings) {
        const std::regex serving("serving http://127\\.0\\.0\\.1:(\\d+)/");
        Within(20s, [&] {
            std::smatch found;
            const std::string said = run_.Err();
            if (!std::regex_search(said, found, serving)) return false;
            port_ = static_cast<std::uint16_t>(std::stoi(found[1]));
            return true;
        });
        std::ifstream(token_path) >> token_;
    }
    ~Served() { run_.Signal(SIGTERM); }
    std::uint16_t Port() const { return port_; }
    // A session cookie as the sign-in form gets it, as a header.
    std::string SignIn() const {
        const web::HttpAnswer answer =
            web::Exchange(port_, web::Request("POST", "/signin",
                                              "Origin: http://127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                              "token=" + token_));
        const std::string cookie = answer.Header("set-cookie");
        return "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
    }
    int Status(const std::string& method, const std::string& target, const std::string& headers,
               const std::string& body = "") const {
        return web::Exchange(port_, web::Request(method, target, headers, body)).Status;
    }

private:
    ShellFollow run_;
    std::uint16_t port_ = 0;
    std::string token_;
};

// The maximum resident size, in kB, of the program run with the
// arguments and settings; its output thrown away but counted.
struct Measured {
    int Code = -1;
    long MaxKb = 0;
    std::uintmax_t OutBytes = 0;
    std::string Err;
};
Measured RunMeasured(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<ShellSetting>& settings, const TempDir& scratch) {
    const std::string out = scratch.File("measured.out"), err = scratch.File("measured.err");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        for (const auto& [name, value] : settings)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Measured measured;
    measured.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.MaxKb = usage.ru_maxrss;
    measured.OutBytes = std::filesystem::file_size(out);
    measured.Err = scratch.Read("measured.err");
    return measured;
}

class StoreEndToEnd : public ::testing::Test {
protected:
    StoreEndToEnd() {
        WriteBbs(Bbs, {Sandra, NodeRecord{}, Walt});
        Bbs.Write("message.txt", "Backup at three.\n");
    }
    std::string Database() const { return State.File("board.db"); }
    std::vector<ShellSetting> Settings(const std::string& place) const {
        return {{"RA", Bbs.Path.string()}, {"QUILLO_STATE", place}, {"QUILLO_LOG", place + "/sent.jsonl"},
                {"LC_ALL", "C.UTF-8"}};
    }
    std::vector<ShellSetting> Settings() const { return Settings(State.Path.string()); }
    ShellRun Run(const std::vector<std::string>& arguments) const { return RunShell(QUILLOMATIC, arguments, Settings()); }
    ShellRun Send(const std::string& nodes, const std::string& file = "") const {
        return Run({"--send=" + nodes, file.empty() ? Bbs.File("message.txt") : file});
    }
    // The history as --history --json prints it, oldest first.
    std::vector<Json> History() const {
        std::vector<Json> entries;
        const ShellRun history = Run({"--history", "--json"});
        EXPECT_EQ(history.Code, 0) << history.Err;
        for (const std::string& line : LinesOf(history.Out)) entries.push_back(Json::parse(line, nullptr, false));
        return entries;
    }
    std::vector<std::string> Terminal(std::vector<std::string> more = {}) const {
        for (const auto& [name, value] : Settings())
            if (name != "RA") more.push_back(name + "=" + *value);
        more.push_back("TERM=xterm-256color");
        return more;
    }

    TempDir Bbs, State;
};

// Ten programs sending 200 messages each to one node at once: every
// message kept once, each replaced by the write after it but the last,
// which waits, and whose text is the one the node's file holds.
TEST_F(StoreEndToEnd, TenSendersAtOnceLoseNoneAndDuplicateNone) {
    constexpr int Senders = 10, Each = 200;
    ASSERT_EQ(Send("1").Code, 0);  // the database made first, as a board has it
    for (int sender = 0; sender < Senders; ++sender)
        for (int i = 0; i < Each; ++i)
            Bbs.Write("m" + std::to_string(sender) + "-" + std::to_string(i),
                      "sender " + std::to_string(sender) + " message " + std::to_string(i) + "\n");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> senders;
    for (int sender = 0; sender < Senders; ++sender) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int failed = 0;
            for (int i = 0; i < Each; ++i) {
                const ShellRun run = Send("1", Bbs.File("m" + std::to_string(sender) + "-" + std::to_string(i)));
                if (run.Code == 0 && !Has(run.Err, "could not be written")) continue;
                if (failed++ == 0) Bbs.Write("failed-" + std::to_string(sender), std::to_string(run.Code) + " " + run.Err);
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        senders.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (std::size_t sender = 0; sender < senders.size(); ++sender) {
        int status = 0;
        ::waitpid(senders[sender], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a send failed, or its history was not written; the first said: " << Bbs.Read("failed-" + std::to_string(sender));
    }

    const std::vector<Json> history = History();
    ASSERT_EQ(history.size(), std::size_t{1 + Senders * Each});
    std::set<std::string> ids, texts;
    std::vector<Json> waiting;
    std::size_t replaced = 0;
    for (const Json& message : history) {
        ids.insert(message["id"].get<std::string>());
        texts.insert(message["lines"][0].get<std::string>());
        if (message["replaced"].is_string()) ++replaced;
        if (message["read"].is_null() && message["replaced"].is_null()) waiting.push_back(message);
    }
    EXPECT_EQ(ids.size(), history.size()) << "an id told twice";
    EXPECT_EQ(texts.size(), std::size_t{1 + Senders * Each}) << "a message lost or kept twice";
    EXPECT_EQ(replaced, history.size() - 1);
    ASSERT_EQ(waiting.size(), 1u) << "messages left waiting for ever";
    EXPECT_EQ(Bbs.Read("msg/NODE1.RA"), NodeMessageFile(std::vector<std::string>{waiting[0]["lines"][0].get<std::string>()}));
    EXPECT_FALSE(State.Exists("board.db-pending")) << "what was set aside is taken in";
}

// A full disk during a send: the message goes out, the sysop is told the
// history could not be written, and what the store held is all there
// once there is room again. A tmpfs of its own is filled where root can
// mount one; elsewhere the store is kept from growing.
TEST_F(StoreEndToEnd, AFullDiskDuringASendKeepsWhatWasStored) {
    ASSERT_EQ(Send("1").Code, 0);
    std::string big;
    for (int line = 0; line < 700; ++line) big += std::string(50, static_cast<char>('a' + line % 26)) + "\n";
    Bbs.Write("big.txt", big);
    const std::string said = InChild([&]() -> std::string {
        std::vector<ShellSetting> settings = Settings();
        const std::string disk = State.File("disk");
        std::filesystem::create_directory(disk);
        const bool tmpfs = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") == 0;
        settings[1].second = disk;
        settings[2].second = disk + "/sent.jsonl";
        if (RunShell(QUILLOMATIC, {"--send=3", Bbs.File("message.txt")}, settings).Code != 0) return "no first send";
        if (tmpfs) {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        } else {
            settings.push_back({"QUILLO_FAULT", "store-full"});
        }
        const ShellRun full = RunShell(QUILLOMATIC, {"--send=1", Bbs.File("big.txt")}, settings);
        std::string told = std::to_string(full.Code) + " " + std::to_string(Has(full.Err, "The history could not be written."));
        if (tmpfs) std::filesystem::remove(disk + "/filler");
        settings.resize(4);
        const ShellRun history = RunShell(QUILLOMATIC, {"--history", "--json"}, settings);
        const ShellRun again = RunShell(QUILLOMATIC, {"--send=3", Bbs.File("message.txt")}, settings);
        const ShellRun after = RunShell(QUILLOMATIC, {"--history", "--json"}, settings);
        return told + " " + std::to_string(LinesOf(history.Out).size()) + " " + std::to_string(again.Code) + " " +
               std::to_string(LinesOf(after.Out).size()) + " " + std::to_string(Has(again.Err, "could not be written"));
    });
    EXPECT_EQ(said, "0 1 1 0 2 0") << "sent, told; the one before kept, none torn; a send with room kept again";
    EXPECT_EQ(Bbs.Read("msg/NODE1.RA").size(), NodeMessageBytes(std::vector<std::string_view>(700, std::string_view(big).substr(0, 50))).size())
        << "the message went out whole";
}

// A lock held by another program: the send, the editor's F10 and the
// web's requests all answer while it is held, what they record is set
// aside, and all of it is in the history once the lock is let go, once.
TEST_F(StoreEndToEnd, ALockHeldByAnotherProgramStallsNothing) {
    ASSERT_EQ(Send("1").Code, 0);
    Served server(QUILLOMATIC, Settings(), State.File("token"));
    ASSERT_NE(server.Port(), 0);
    const std::string before = server.SignIn();
    auto s = StartQuillomatic(Bbs, Terminal());
    ASSERT_TRUE(s->WaitForText("Sandra Kowalski")) << s->RowText(8);

    LockHolder lock(Database());
    ASSERT_TRUE(lock.Held()) << "sqlite3 could not take the lock";
    const ShellRun sent = Send("3");
    EXPECT_EQ(sent.Code, 0);
    EXPECT_FALSE(Has(sent.Err, "could not be written")) << sent.Err;

    EXPECT_EQ(server.Status("GET", "/api/nodes", before), 200);
    const std::string during = server.SignIn();
    EXPECT_EQ(server.Status("GET", "/api/nodes", during), 200) << "a sign-in while the store is held holds here";
    EXPECT_EQ(server.Status("GET", "/api/history", before), 200);
    EXPECT_EQ(server.Status("POST", "/api/send", before + "Origin: http://127.0.0.1\r\nContent-Type: application/json\r\n",
                            R"({"nodes":"1","text":"From the web."})"),
              200);

    OpenEditor(*s, "3");
    s->Send("From the editor.");
    s->Send(F10);
    EXPECT_TRUE(s->WaitForText(" Message Sent to Node 3!")) << s->RowText(19);
    EXPECT_FALSE(s->WaitForText("The history could not be written.", 0));
    ASSERT_TRUE(lock.Held()) << "all of it while the lock was held";

    lock.Release();
    // Taken in by the first program to get the lock: the followers try
    // each second while something waits to be.
    std::multiset<std::string> texts;
    Within(5s, [&] {
        texts.clear();
        for (const Json& message : History()) texts.insert(message["lines"][0].get<std::string>());
        return texts.size() == 4;
    });
    EXPECT_EQ(texts, (std::multiset<std::string>{"Backup at three.", "Backup at three.", "From the web.", "From the editor."}));
}

// A database that is not one, one whose pages are damaged, and one that
// cannot be written: the send goes out, the sysop is told, the file is
// left as it was, and --check says what to do.
TEST_F(StoreEndToEnd, ADamagedOrReadOnlyDatabaseNeverStopsASend) {
    ASSERT_EQ(Send("1").Code, 0);
    ASSERT_EQ(Send("3").Code, 0);
    for (const char* file : {"board.db-wal", "board.db-shm"}) EXPECT_FALSE(State.Exists(file)) << "all in the database";
    const std::string good = State.Read("board.db");
    std::string damaged = good;
    std::fill(damaged.begin() + 4096, damaged.end(), '\xFF');  // every page after the schema's
    const struct {
        const char* What;
        std::string Bytes;
        const char* Check;
    } cases[] = {
        {"no database", std::string(8192, 'x'), "is damaged"},
        {"damaged pages", damaged, "is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        State.Write("board.db", c.Bytes);
        const ShellRun run = Send("1");
        EXPECT_EQ(run.Code, 0);
        EXPECT_TRUE(Has(run.Err, "The history could not be written.\nquillomatic: the board's database is damaged: keep a copy"))
            << run.Err;
        EXPECT_EQ(Bbs.Read("msg/NODE1.RA"), NodeMessageFile(std::vector<std::string>{"Backup at three."}));
        EXPECT_EQ(State.Read("board.db"), c.Bytes) << "left as it was";
        const ShellRun check = Run({"--check"});
        EXPECT_EQ(check.Code, 1);
        EXPECT_TRUE(Has(check.Out, "PROBLEM  history: " + Database() + " " + c.Check + "\n  fix:   keep a copy")) << check.Out;
    }

    State.Write("board.db", good);
    const std::string said = InChild([&]() -> std::string {
        const std::string directory = State.Path.string();
        if (::geteuid() == 0) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return "no mount";
        } else {
            ::chmod(Database().c_str(), 0400);
            ::chmod(directory.c_str(), 0500);
        }
        const ShellRun run = Send("1");
        const ShellRun history = Run({"--history"});
        return std::to_string(run.Code) + " " + std::to_string(Has(run.Err, "The history could not be written.")) + " " +
               std::to_string(LinesOf(history.Out).size());
    });
    ::chmod(State.Path.c_str(), 0700);
    if (said == "no mount") GTEST_SKIP() << "no read-only mount can be made here";
    EXPECT_EQ(said, "0 1 3") << "sent, told, and the two before still read";
}

// A log of before with a line of 100 MB among good ones: taken in with
// the line skipped and told, --history small in memory and in output.
TEST_F(StoreEndToEnd, ALogWithALineOf100MegabytesIsTakenInBounded) {
    SentEntry entry;
    entry.Time = "2026-12-25T07:00:00+00:00";
    entry.Node = 1;
    entry.Lines = {"Before the long line."};
    entry.Via = "shell";
    entry.Id = "before";
    {
        std::ofstream log(State.File("sent.jsonl"), std::ios::binary);
        log << SentLine(entry) << R"({"id":"long","time":"2026-12-25T07:01:00+00:00","node":2,"lines":[")";
        const std::string block(1 << 20, 'x');
        for (int mb = 0; mb < 100; ++mb) log << block;
        entry.Id = "after";
        entry.Lines = {"After the long line."};
        log << R"("],"result":"sent","via":"shell"})" << "\n" << SentLine(entry);
    }
    TempDir scratch;
    const Measured run = RunMeasured(QUILLOMATIC, {"--history"}, Settings(), scratch);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Err, "quillomatic: sent.jsonl taken into board.db: 2 messages, 1 damaged line skipped\n");
    EXPECT_LT(run.OutBytes, 1024u);
    const Measured again = RunMeasured(QUILLOMATIC, {"--history", "--json"}, Settings(), scratch);
    EXPECT_EQ(LinesOf(scratch.Read("measured.out")).size(), 2u);
    if (!OwnAllocator) return;  // the figures below are the program's own only
    EXPECT_LT(run.MaxKb, 64 * 1024) << "the long line is never held whole";
    EXPECT_LT(again.MaxKb, 32 * 1024);
}

// Two programs following the board and one message read: each tells it
// once, with the same figure, and the history has the one reading.
TEST_F(StoreEndToEnd, TwoFollowersAndOneReadGiveOneReading) {
    ASSERT_EQ(Send("3").Code, 0);
    ShellFollow one(QUILLOMATIC, {"--watch", "--json"}, Settings()), other(QUILLOMATIC, {"--watch", "--json"}, Settings());
    ASSERT_TRUE(one.WaitUntilFollowing() && other.WaitUntilFollowing());
    std::filesystem::remove(Bbs.Path / "msg" / "NODE3.RA");
    std::vector<Json> told;
    for (ShellFollow* watch : {&one, &other}) {
        const std::optional<std::string> read = watch->NextLine();
        ASSERT_TRUE(read);
        told.push_back(Json::parse(*read));
        EXPECT_EQ(told.back()["event"], "read");
        EXPECT_FALSE(watch->NextLine(300)) << "told once";
    }
    EXPECT_EQ(told[0], told[1]);
    const std::vector<Json> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["read"], told[0]["time"]);
    EXPECT_EQ(told[0]["after"], *ParseIsoTime(history[0]["read"]) - *ParseIsoTime(history[0]["time"]));
}

// The log the program kept before it had a database, taken in at the
// first run: --history --json prints what it printed from the log, field
// for field, in the same order.
TEST_F(StoreEndToEnd, TheLogOfBeforeShowsFieldForFieldAsItDid) {
    std::filesystem::copy_file(std::string(BBS_FIXTURES) + "/sent.jsonl", State.File("sent.jsonl"));
    const ShellRun json = Run({"--history", "--json"});
    EXPECT_EQ(json.Code, 0);
    EXPECT_EQ(json.Err, "quillomatic: sent.jsonl taken into board.db: 9 messages, 2 damaged lines skipped\n");
    std::ifstream fixture(std::string(BBS_FIXTURES) + "/sent-history.json");
    const std::vector<std::string> printed = LinesOf(json.Out),
                                   before = LinesOf(std::string(std::istreambuf_iterator<char>(fixture), {}));
    ASSERT_EQ(printed.size(), before.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(Json::parse(printed[i]), Json::parse(before[i]));
        EXPECT_EQ(printed[i], before[i]);
    }
    EXPECT_TRUE(State.Exists("sent.jsonl.imported"));
    EXPECT_FALSE(State.Exists("sent.jsonl"));
}

// Two servers of one board: signed in to one is signed in to the other,
// signed out of either is out of both.
TEST_F(StoreEndToEnd, TwoServersOfOneBoardShareTheirSignIns) {
    const Served one(QUILLOMATIC, Settings(), State.File("token"));
    const Served other(QUILLOMATIC, Settings(), State.File("token"));
    ASSERT_TRUE(one.Port() != 0 && other.Port() != 0);
    const std::string cookie = one.SignIn();
    EXPECT_EQ(other.Status("GET", "/api/history", cookie), 200);
    EXPECT_EQ(other.Status("POST", "/signout", cookie + "Origin: http://127.0.0.1\r\n"), 303);
    EXPECT_EQ(one.Status("GET", "/api/history", cookie), 401);
}

}  // namespace

}  // namespace quill
