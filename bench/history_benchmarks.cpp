// What the history of sent messages costs the start of a program that
// follows the board: BoardWatch's Open on a board of 10 callers, with no
// history, and with a history of 100,000 messages, of which only the tail
// is read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
        std::ofstream log(Log.Path, std::ios::binary);
        SentEntry sent;
        sent.Time = IsoTime(std::chrono::system_clock::now());
        sent.Lines = {"The board goes down at ten tonight.", "Back by midnight."};
        sent.Via = "shell";
        for (int i = 0; i < messages; ++i) {
            sent.Id = std::to_string(i);
            sent.Node = 1 + i % 10;
            sent.Path = Dir.File("msg/NODE" + std::to_string(sent.Node) + ".RA");
            log << SentLine(sent) << EventLine({sent.Id, sent.Time, 0, MessageEvent::Read});
        }
    }
    TempDir Dir;
    EnvironmentScope Ra;
    HistoryLog Log{Dir.File("sent.jsonl")};
};

void OpenWithHistory(benchmark::State& state) {
    Board board(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BoardWatch watch(FileWatch::Mode::Auto, board.Log);
        benchmark::DoNotOptimize(watch.Open(0));
    }
    state.counters["log MB"] = static_cast<double>(std::filesystem::file_size(board.Log.Path)) / (1 << 20);
}
BENCHMARK(OpenWithHistory)->Arg(0)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quill

BENCHMARK_MAIN();
