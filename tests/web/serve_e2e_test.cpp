// The real program's --serve on a board of 999 records: what the event
// stream sends for a change, and the server's memory whatever its streams
// do. The server's memory is read from /proc as it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_files.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

namespace quill::web {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int Nodes = 999;

// A sanitizer's allocator keeps what is freed a while and shadows the
// rest: the program's memory is its own only without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OwnAllocator = false;
#else
constexpr bool OwnAllocator = true;
#endif

NodeRecord Caller(int node, int round = 0) {
    NodeRecord record;
    record.Name = Text("Caller " + std::to_string(node));
    record.Location = Text("Somewhere far away, round " + std::to_string(round));
    record.Baud = 33600;
    record.Calls = static_cast<std::uint16_t>(node + round);
    return record;
}

std::vector<NodeRecord> Board(int count, int round = 0) {
    std::vector<NodeRecord> nodes;
    for (int node = 1; node <= count; ++node) nodes.push_back(Caller(node, round));
    return nodes;
}

// The real program serving a board of its own on a free port of loopback.
class Served {
public:
    // With the settings given as NAME=value and the arguments after --serve.
    explicit Served(const std::vector<NodeRecord>& nodes, const std::vector<std::string>& settings = {},
                    const std::vector<std::string>& arguments = {}) {
        dir_.Write("CONFIG.RA", ConfigRecord(dir_.Path.string()));
        dir_.Write("USERON.BBS", EncodeUserOnFile(nodes));
        const std::string err = dir_.File("serve.err");
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, STDERR_FILENO);
            int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::setenv("RA", dir_.Path.c_str(), 1);
            ::setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1);
            for (const std::string& setting : settings)
                ::setenv(setting.substr(0, setting.find('=')).c_str(), setting.substr(setting.find('=') + 1).c_str(), 1);
            std::vector<const char*> argv = {QUILLOMATIC, "--serve=127.0.0.1:0"};
            for (const std::string& argument : arguments) argv.push_back(argument.c_str());
            argv.push_back(nullptr);
            ::execv(QUILLOMATIC, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        const std::regex serving("serving http://127\\.0\\.0\\.1:(\\d+)/");
        for (auto until = Clock::now() + 20s; port_ == 0 && Clock::now() < until;) {
            std::smatch found;
            const std::string text = dir_.Read("serve.err");
            if (std::regex_search(text, found, serving)) port_ = static_cast<std::uint16_t>(std::stoi(found[1]));
            else std::this_thread::sleep_for(10ms);
        }
        std::ifstream(dir_.File("state/quillomatic/token")) >> token_;
    }
    ~Served() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    std::uint16_t Port() const { return port_; }
    std::string Bearer() const { return "Authorization: Bearer " + token_ + "\r\n"; }
    std::string StatusFile() const { return dir_.File("USERON.BBS"); }
    std::string Log() const { return dir_.Read("serve.err"); }

    // Its resident memory in kB; 0 once it is gone.
    long ResidentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return 0;
    }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string token_;
};

// An event stream read a frame at a time.
class Stream {
public:
    explicit Stream(const Served& served) : connection_(served.Port()) {
        connection_.Send(Request("GET", "/api/events", served.Bearer()));
        for (auto until = Clock::now() + 10s; seen_.find("\r\n\r\n") == std::string::npos && Clock::now() < until;)
            seen_ += connection_.Take(100ms);
        open_ = seen_.starts_with("HTTP/1.1 200 ");
        seen_.erase(0, seen_.find("\r\n\r\n") + 4);
    }
    bool Open() const { return open_; }

    // The next event's data and the bytes its frame took; none within the
    // time.
    std::optional<std::pair<Json, std::size_t>> Next(std::chrono::milliseconds most = 10s) {
        for (auto until = Clock::now() + most;;) {
            if (std::size_t end = seen_.find("\n\n"); end != std::string::npos) {
                std::string frame = seen_.substr(0, end + 2);
                seen_.erase(0, end + 2);
                if (frame.starts_with("data: ")) return std::make_pair(Json::parse(frame.substr(6), nullptr, false), frame.size());
                continue;  // the retry line, a heartbeat
            }
            if (Clock::now() > until) return std::nullopt;
            seen_ += connection_.Take(100ms);
        }
    }

    // The next event of the stream's own: the document or what changed.
    std::optional<std::pair<Json, std::size_t>> NextNodes(std::size_t* bytes_before = nullptr) {
        for (std::size_t bytes = 0;;) {
            auto event = Next();
            if (!event) return event;
            bytes += event->second;
            const std::string kind = event->first.value("event", "");
            if (kind != "nodes" && kind != "changed") continue;  // the watch's own: online, status...
            if (bytes_before != nullptr) *bytes_before = bytes;
            return event;
        }
    }

private:
    Connection connection_;
    bool open_ = false;
    std::string seen_;
};

TEST(ServeEndToEnd, AStreamGetsTheWholeBoardThenOnlyTheRecordsThatChanged) {
    Served served(Board(Nodes));
    ASSERT_NE(served.Port(), 0) << served.Log();
    HttpAnswer list = Exchange(served.Port(), Request("GET", "/api/nodes", served.Bearer()));
    ASSERT_EQ(list.Status, 200);
    EXPECT_EQ(Json::parse(list.Body)["nodes"].size(), static_cast<std::size_t>(Nodes));

    Stream stream(served);
    ASSERT_TRUE(stream.Open());
    auto first = stream.NextNodes();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first["event"], "nodes");
    EXPECT_EQ(first->first["nodes"].size(), static_cast<std::size_t>(Nodes));
    EXPECT_EQ(first->first["nodes"], Json::parse(list.Body)["nodes"]);

    // One record rewritten, as the BBS does: that record, and it alone,
    // for well under a kilobyte with the watch's own events.
    NodeRecord moved = Caller(500);
    moved.Name = Text("Newcomer on 500");
    moved.Status = 2;
    WriteRecordInPlace(served.StatusFile(), 500, moved);
    std::size_t bytes = 0;
    auto changed = stream.NextNodes(&bytes);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->first["event"], "changed");
    ASSERT_EQ(changed->first["nodes"].size(), 1u) << changed->first.dump();
    const Json& record = changed->first["nodes"][0];
    EXPECT_EQ(record["node"], 500);
    EXPECT_EQ(record["name"], "Newcomer on 500");
    EXPECT_EQ(record["status_text"], "Reading/posting messages");
    EXPECT_LT(bytes, 1024u);
    // The record as the whole document now gives it.
    HttpAnswer after = Exchange(served.Port(), Request("GET", "/api/nodes", served.Bearer()));
    EXPECT_EQ(Json::parse(after.Body)["nodes"][499], record);

    // Records come or go: the whole document again.
    RenameNewFileOver(served.StatusFile(), Board(Nodes - 1));
    auto whole = stream.NextNodes();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->first["event"], "nodes");
    EXPECT_EQ(whole->first["nodes"].size(), static_cast<std::size_t>(Nodes - 1));
}

// The names a reverse proxy passes on, from the option and the setting
// alike; any other refused.
TEST(ServeEndToEnd, ItAnswersForTheNamesGivenAndNoOther) {
    Served served(Board(3), {"QUILLO_SERVER_NAMES=BBS.example.org"}, {"--server-name=www.example.org,proxy"});
    ASSERT_NE(served.Port(), 0) << served.Log();
    struct {
        const char* Host;
        int Status;
    } cases[] = {
        {"bbs.example.org", 200}, {"www.example.org:443", 200}, {"proxy", 200},
        {"localhost", 200},       {"evil.example", 421},        {"bbs.example.org.evil.example", 421},
    };
    for (const auto& c : cases) {
        const std::string request =
            "GET /api/nodes HTTP/1.1\r\nHost: " + std::string(c.Host) + "\r\n" + served.Bearer() + "Connection: close\r\n\r\n";
        EXPECT_EQ(Exchange(served.Port(), request).Status, c.Status) << c.Host;
    }
}

// Streams whose pages never read, on a board every record of which
// changes at every write: what waits for each is bounded, and the server
// with it.
TEST(ServeEndToEnd, ThirtyTwoStreamsThatNeverReadLeaveTheServerUnder64MB) {
    constexpr long MostKb = 64 * 1024;
    Served served(Board(Nodes));
    ASSERT_NE(served.Port(), 0) << served.Log();
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < 32; ++i) {
        stalled.push_back(std::make_unique<Connection>(served.Port()));
        int small = 4096;
        ::setsockopt(stalled.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        stalled.back()->Send(Request("GET", "/api/events", served.Bearer()));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread bbs([&] {
        for (int round = 1; !stop; ++round) {
            RenameNewFileOver(served.StatusFile(), Board(Nodes, round));
            rounds = round;
            std::this_thread::sleep_for(40ms);
        }
    });
    long most = 0;
    for (auto until = Clock::now() + 6s; Clock::now() < until;) {
        most = std::max(most, served.ResidentKb());
        std::this_thread::sleep_for(20ms);
    }
    stop = true;
    bbs.join();
    if (OwnAllocator) {
        EXPECT_LT(most, MostKb);
    }
    EXPECT_GT(rounds, 50);
    RecordProperty("most_resident_kb", static_cast<int>(most));
    std::fprintf(stderr, "the server's most resident memory: %ld kB over %d rounds\n", most, rounds.load());

    // The pages gone, their places come back, and a page that reads
    // follows the last round.
    stalled.clear();
    const int last = rounds;
    std::unique_ptr<Stream> reader;
    for (auto until = Clock::now() + 10s; (!reader || !reader->Open()) && Clock::now() < until;)
        reader = std::make_unique<Stream>(served);
    ASSERT_TRUE(reader->Open());
    bool seen_last = false;
    while (!seen_last) {
        auto event = reader->NextNodes();
        ASSERT_TRUE(event) << "the last round never came";
        const Json& nodes = event->first["nodes"];
        seen_last = !nodes.empty() && nodes[0]["calls"] == 1 + last;
    }
}

}  // namespace

}  // namespace quill::web
