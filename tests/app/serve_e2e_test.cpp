// The real program's --serve under load: clients, event streams and sends
// from the server's threads while the watch follows a board that starts
// with no record at all, so that the first look at any record's text
// happens while the threads already run. Built with ThreadSanitizer, this
// is the run that finds what those threads share without a lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_run.h"
#include "bbs/node_record.h"
#include "support/bbs_files.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

namespace quill {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string Token(64, 't');
const std::string Bearer = "Authorization: Bearer " + Token + "\r\n";

// A sanitizer's report in what the server wrote, or nothing.
std::string SanitizerReport(const std::string& err) {
    for (const char* mark : {"ThreadSanitizer", "AddressSanitizer", "runtime error:"})
        if (std::size_t at = err.find(mark); at != std::string::npos) return err.substr(at >= 200 ? at - 200 : 0, 4000);
    return {};
}

// The port from "quillomatic: serving http://127.0.0.1:PORT/...", once
// it is said.
std::uint16_t WaitForPort(const ShellFollow& server) {
    const std::string mark = "serving http://127.0.0.1:";
    for (const auto end = Clock::now() + 60s; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
        const std::string err = server.Err();
        if (std::size_t at = err.find(mark); at != std::string::npos)
            return static_cast<std::uint16_t>(std::stoi(err.substr(at + mark.size())));
    }
    return 0;
}

NodeRecord Caller(int round, int node) {
    NodeRecord record = NamedCaller(("Caller " + std::to_string(round) + "-" + std::to_string(node)).c_str(),
                                    static_cast<std::uint8_t>(round % 2));
    // CP437 letters in every text, which the server's pages show in UTF-8.
    record.Location = Text("K\x94ln");
    record.Status = static_cast<std::uint8_t>(round % 8);
    return record;
}

}  // namespace

TEST(ServeUnderLoad, ABoardThatStartsEmptyIsFollowedWhileClientsAskAndSend) {
    TempDir bbs, state;
    bbs.Write("USERON.BBS", "");
    std::filesystem::create_directory(bbs.Path / "msg");
    bbs.Write("CONFIG.RA", ConfigRecord(bbs.File("msg") + "/"));
    state.Write("token", Token + "\n");
    ::chmod(state.File("token").c_str(), 0600);
    ShellFollow server(QUILLOMATIC, {"--serve=127.0.0.1:0", "--token-file=" + state.File("token")},
                       {{"RA", bbs.Path.string()}, {"QUILLO_LOG", state.File("sent.jsonl")},
                        {"XDG_STATE_HOME", state.File("state")}, {"LC_ALL", "C.UTF-8"}});
    const std::uint16_t port = WaitForPort(server);
    ASSERT_NE(port, 0) << server.Err();

    // Clients on every endpoint the threads serve, until the board has
    // gone through its rounds; each answer must be whole.
    constexpr int Rounds = 40;
    std::atomic<bool> done{false};
    std::atomic<int> answers{0}, wrong{0};
    std::vector<std::thread> clients;
    const web::HttpAnswer empty = web::Exchange(port, web::Request("GET", "/api/nodes", Bearer));
    EXPECT_EQ(empty.Status, 200) << empty.Body;
    for (int client = 0; client < 6; ++client)
        clients.emplace_back([&, client] {
            for (int request = 0; !done; ++request) {
                web::HttpAnswer answer;
                if (client == 0 && request % 4 == 0)
                    answer = web::Exchange(port, web::Request("POST", "/api/send",
                                                              Bearer + "Content-Type: application/json\r\n",
                                                              R"({"nodes":"1-3","text":"Gr\u00fc\u00dfe, caf\u00e9"})"));
                else
                    answer = web::Exchange(port, web::Request("GET", client % 2 ? "/api/history" : "/api/nodes", Bearer));
                const bool whole = !nlohmann::json::parse(answer.Body, nullptr, false).is_discarded();
                if (answer.Status != 200 || !whole) ++wrong;
                ++answers;
            }
        });
    // Event streams read as a page reads them, until the last round.
    const std::string last = "Caller " + std::to_string(Rounds - 1) + "-1";
    std::vector<std::string> streamed(2);
    for (std::string& seen : streamed)
        clients.emplace_back([&] {
            web::Connection stream(port);
            stream.Send(web::Request("GET", "/api/events", Bearer));
            seen = stream.ReadUntil(last, 120s);
        });

    // The board fills from nothing, node by node, and changes under them:
    // a round once the one before is served.
    const auto served = [&](const std::string& caller) {
        for (const auto end = Clock::now() + 60s; Clock::now() < end;) {
            const std::string nodes = web::Exchange(port, web::Request("GET", "/api/nodes", Bearer)).Body;
            if (nodes.find(caller) != std::string::npos) return nodes;
        }
        return std::string();
    };
    std::string nodes;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<NodeRecord> records;
        for (int node = 1; node <= 1 + round % 5; ++node) records.push_back(Caller(round, node));
        RenameNewFileOver(bbs.File("USERON.BBS"), records);
        nodes = served("Caller " + std::to_string(round) + "-1");
        if (nodes.empty()) {
            ADD_FAILURE() << "round " << round << " never served\n" << SanitizerReport(server.Err());
            break;
        }
    }
    done = true;
    for (std::thread& client : clients) client.join();
    EXPECT_NE(nodes.find(last), std::string::npos) << nodes.substr(0, 500);
    EXPECT_NE(nodes.find("K\xC3\xB6ln"), std::string::npos) << "the location in UTF-8";
    for (const std::string& seen : streamed) EXPECT_NE(seen.find(last), std::string::npos) << seen.substr(0, 300);
    EXPECT_GT(answers, 0);
    EXPECT_EQ(wrong, 0) << "of " << answers;

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    EXPECT_EQ(SanitizerReport(server.Err()), "");
}

}  // namespace quill
