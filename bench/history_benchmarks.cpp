// What the history of sent messages costs the start of a program that
// follows the board: BoardWatch's Open on a board of 10 callers, with no
// history, and with a history of 100,000 messages, of which the store's
// indexes give only those that wait.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "bbs/board_watch.h"
#include "bbs/config.h"
#include "bbs/history.h"
#include "support/environment_scope.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

struct Board {
    explicit Board(int messages) : Ra({{"RA", Dir.Path.string()}}) {
        const NodeRecord caller{"Ann Caller", "Ann", 9600, "Here", 1, 0, "", 3};
        Dir.Write("USERON.BBS", EncodeUserOnFile(std::vector<NodeRecord>(10, caller)));
        std::filesystem::create_directory(Dir.Path / "msg");
        Dir.Write("CONFIG.RA", EncodeConfigRecord(Dir.File("msg")));
        Place.Path = Dir.File("board.db");
        BoardStore store(Place);
        std::vector<NewMessage> batch;
        for (int i = 0; i < messages; ++i) {
            NewMessage& message = batch.emplace_back();
            message.Sent.Lines = {"The board goes down at ten tonight.", "Back by midnight."};
            message.Sent.Via = "shell";
            message.Sent.Node = 1 + i % 10;
            message.Sent.Path = Dir.File("msg/NODE" + std::to_string(message.Sent.Node) + ".RA");
            message.Bytes = "The board goes down at ten tonight.";
            if (batch.size() == 1000 || i + 1 == messages) {
                store.Record(batch);
                batch.clear();
            }
        }
    }
    TempDir Dir;
    EnvironmentScope Ra;
    StoreOptions Place;
};

void OpenWithHistory(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BoardWatch watch(FileWatch::Mode::Auto, board.Place);
        benchmark::DoNotOptimize(watch.Open(0));
    }
    state.counters["db MB"] = static_cast<double>(std::filesystem::file_size(board.Place.Path)) / (1 << 20);
}
BENCHMARK(OpenWithHistory)->Arg(0)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quill

BENCHMARK_MAIN();
