// The board's store holding a million messages to a board of 999 nodes:
// the questions the screens ask (what waits on each node, the newest
// 1,000, one message by id), a send's record and a follower's reading,
// the wait a locked database costs a send before it sets its record
// aside, and the newest 1,000 printed by the program itself
// (quillomatic --history=1000, and with --json) against tail of as many
// lines of the JSON-lines log that held the same messages.
// QUILL_STORE_MESSAGES sets another count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/node_message.h"
#include "runtime/sqlite.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

constexpr int Nodes = 999;

std::int64_t MessageCount() {
    const char* set = std::getenv("QUILL_STORE_MESSAGES");
    return set && std::atoll(set) > 0 ? std::atoll(set) : 1'000'000;
}

StoreOptions At(const std::string& path) {
    StoreOptions options;
    options.Path = path;
    return options;
}

NewMessage Message(std::int64_t i, std::int64_t base) {
    NewMessage message;
    SentEntry& sent = message.Sent;
    sent.Time = IsoTime(std::chrono::system_clock::time_point(std::chrono::seconds(base + i)));
    sent.UnixTime = base + i;
    sent.Node = static_cast<int>(1 + i % Nodes);
    sent.Caller = "Caller number " + std::to_string(i % 5000);
    sent.Lines = {"The board goes down at ten tonight for its backup.", "Back by midnight. Message " + std::to_string(i)};
    sent.Via = i % 3 ? "shell" : "editor";
    sent.Path = "/srv/bbs/ra/nodemsg/NODE" + std::to_string(sent.Node) + ".RA";
    const std::vector<std::string_view> views(sent.Lines.begin(), sent.Lines.end());
    message.Bytes = NodeMessageBytes(views);
    message.DeliveredNs = (base + i) * 1'000'000'000;
    return message;
}

// The store and the log built once for the whole run. The store is kept
// open meanwhile, as the service following the board keeps it.
struct Million {
    Million() : Db(Dir.File("board.db")), Log(Dir.File("sent.jsonl")), Count(MessageCount()) {
        const std::int64_t base = 1'700'000'000;
        BoardStore store(At(Db));
        std::ofstream log(Log, std::ios::binary);
        constexpr std::int64_t Batch = 10'000;
        for (std::int64_t from = 0; from < Count; from += Batch) {
            std::vector<NewMessage> batch;
            for (std::int64_t i = from; i < std::min(from + Batch, Count); ++i) batch.push_back(Message(i, base));
            if (store.Record(batch) != StoreProblem::None) throw std::runtime_error("the store could not be filled");
            for (const NewMessage& message : batch) {
                if (Ids.size() < 10'000 && message.Sent.UnixTime % 97 == 0) Ids.push_back(message.Sent.Id);
                log << SentLine(message.Sent);
                if (message.Sent.UnixTime + Nodes < base + Count)  // read before the next one to its node
                    log << EventLine({message.Sent.Id, message.Sent.Time, 0, MessageEvent::Read});
            }
        }
        // Each message was read before the next to its node came: read at
        // its own time, as a follower would have told it.
        sql::Database raw(Db, SQLITE_OPEN_READWRITE);
        raw.Execute("UPDATE messages SET read_time = time, read_unix = unix_time WHERE read = 1");
        raw.Pragma("wal_checkpoint(TRUNCATE)");
        Bytes = store.Facts().Answer.Bytes;
        Service.Open();
    }
    TempDir Dir;
    std::string Db, Log;
    std::int64_t Count;
    std::vector<std::string> Ids;
    std::uint64_t Bytes = 0;
    BoardStore Service{At(Db)};
};

Million& Board() {
    static Million board;
    return board;
}

void Figures(benchmark::State& state) {
    state.counters["messages"] = static_cast<double>(Board().Count);
    state.counters["db MB"] = static_cast<double>(Board().Bytes) / (1 << 20);
    state.counters["bytes/msg"] = static_cast<double>(Board().Bytes) / static_cast<double>(Board().Count);
}

void NewestThousand(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    for (auto _ : state) {
        StoreAnswer<std::vector<SentMessage>> newest = store.Newest(1000);
        if (newest.Answer.size() != 1000) state.SkipWithError("not 1000");
        benchmark::DoNotOptimize(newest);
    }
    Figures(state);
}
BENCHMARK(NewestThousand)->Unit(benchmark::kMillisecond);

// What a program that starts to show the history does: the store opened,
// then asked.
void OpenAndNewestThousand(benchmark::State& state) {
    for (auto _ : state) {
        BoardStore store(At(Board().Db));
        benchmark::DoNotOptimize(store.Newest(1000));
    }
}
BENCHMARK(OpenAndNewestThousand)->Unit(benchmark::kMillisecond);

void WaitingOnEachNode(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    for (auto _ : state) {
        StoreAnswer<std::vector<SentMessage>> waiting = store.Waiting();
        if (waiting.Answer.size() != Nodes) state.SkipWithError("not one a node");
        benchmark::DoNotOptimize(waiting);
    }
}
BENCHMARK(WaitingOnEachNode)->Unit(benchmark::kMillisecond);

void OneById(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    std::size_t next = 0;
    for (auto _ : state) {
        StoreAnswer<std::optional<SentMessage>> found = store.Find(Board().Ids[next++ % Board().Ids.size()]);
        if (!found.Answer) state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(OneById)->Unit(benchmark::kMicrosecond);

// A send's record: one message with its bytes, the one it replaced settled.
void RecordASend(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    std::int64_t i = Board().Count;
    for (auto _ : state) {
        std::vector<NewMessage> batch{Message(i++, 1'700'000'000)};
        batch[0].Sent.Result = SendResult::ReplacedUnseen;
        if (store.Record(batch) != StoreProblem::None) state.SkipWithError("not recorded");
    }
}
BENCHMARK(RecordASend)->Unit(benchmark::kMillisecond);

void FollowerTellsARead(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    std::size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Mark({Board().Ids[next++ % Board().Ids.size()], std::nullopt, 0, MessageEvent::Read}));
}
BENCHMARK(FollowerTellsARead)->Unit(benchmark::kMicrosecond);

// Another program holds the lock throughout: how long a send waits before
// it sets its record aside and goes on.
void RecordWhileLocked(benchmark::State& state) {
    BoardStore store(At(Board().Db));
    store.Open();
    sql::Database holder(Board().Db, SQLITE_OPEN_READWRITE);
    sql::Transaction held(holder);
    std::int64_t i = 2 * Board().Count;
    for (auto _ : state) {
        std::vector<NewMessage> batch{Message(i++, 1'700'000'000)};
        if (store.Record(batch) != StoreProblem::None) state.SkipWithError("not set aside");
    }
}
BENCHMARK(RecordWhileLocked)->Unit(benchmark::kMillisecond)->Iterations(8);

// A program run to its end, its output thrown away: the wall time. The
// board's state place is the benchmark's, no configuration read. Spawned
// without a copy of this process's pages (posix_spawn), whose million
// messages would make every start cost the copy.
void RunProgram(benchmark::State& state, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = {"QUILLO_STATE=" + Board().Dir.Path.string(), "QUILLO_LOG=" + Board().Log,
                                         "QUILLO_SYSTEM_CONFIG=", "XDG_CONFIG_HOME=" + Board().Dir.File("no-config"),
                                         "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> environment;
    for (std::string& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = -1;
        int status = 0;
        if (::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the program failed");
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

void TailThousandLines(benchmark::State& state) { RunProgram(state, {"tail", "-n", "1000", Board().Log}); }
BENCHMARK(TailThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void HistoryOfTheNewestThousand(benchmark::State& state) { RunProgram(state, {QUILLOMATIC, "--history=1000"}); }
BENCHMARK(HistoryOfTheNewestThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

void HistoryOfTheNewestThousandJson(benchmark::State& state) {
    RunProgram(state, {QUILLOMATIC, "--history=1000", "--json"});
}
BENCHMARK(HistoryOfTheNewestThousandJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store opened and one message printed: what --history costs before
// the messages it prints.
void HistoryOfTheNewestOne(benchmark::State& state) { RunProgram(state, {QUILLOMATIC, "--history=1"}); }
BENCHMARK(HistoryOfTheNewestOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program's start alone, for what the store adds to it.
void VersionOnly(benchmark::State& state) { RunProgram(state, {QUILLOMATIC, "--version"}); }
BENCHMARK(VersionOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace quill

BENCHMARK_MAIN();
