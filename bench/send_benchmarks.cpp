// --send all as a script runs it, on boards of 255 and 999 callers: the
// processor time of the whole process (its user and system time, as wait4
// gives them), which must grow with the nodes and no faster. Each run
// writes every node's message into an empty directory; emptying it between
// runs is not timed. The board lies in memory (/dev/shm), where the time
// is the program's own, and on the disk of TMPDIR, where the file
// system's work for each new file and each sync is most of it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bbs/config.h"
#include "bbs/node_record.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

// TMPDIR set for the life of a scope, where one is given.
struct TmpDirScope {
    explicit TmpDirScope(const char* dir) {
        if (const char* old = std::getenv("TMPDIR")) Saved = old;
        if (*dir != '\0') ::setenv("TMPDIR", dir, 1);
    }
    ~TmpDirScope() { Saved.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", Saved.c_str(), 1); }
    std::string Saved;
};

class Board {
public:
    explicit Board(int callers) {
        const NodeRecord caller{"Ann Caller", "Ann", 9600, "Here", 1, 0, "", 3};
        Dir.Write("USERON.BBS", EncodeUserOnFile(std::vector<NodeRecord>(static_cast<std::size_t>(callers), caller)));
        std::filesystem::create_directory(Dir.Path / "msg");
        Dir.Write("CONFIG.RA", EncodeConfigRecord(Dir.File("msg")));
        Dir.Write("notice.txt", "The board goes down at ten tonight.\r\nBack by midnight.\r\n");
    }

    void Empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(Dir.Path / "msg"))
            std::filesystem::remove(entry.path());
    }

    // The processor time of one run, in seconds; negative when it failed.
    double TimedSend() const {
        const std::string ra = "RA=" + Dir.Path.string();
        const std::string file = Dir.File("notice.txt");
        pid_t child = ::fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::putenv(const_cast<char*>(ra.c_str()));
            ::execl(QUILLOMATIC, QUILLOMATIC, "--send", "all", file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

private:
    TempDir Dir;
};

void SendToAll(benchmark::State& state, const char* tmpdir) {
    const int callers = static_cast<int>(state.range(0));
    std::optional<Board> made;
    {
        TmpDirScope scope(tmpdir);
        made.emplace(callers);
    }
    const Board& board = *made;
    for (auto _ : state) {
        board.Empty();
        const double cpu = board.TimedSend();
        if (cpu < 0) {
            state.SkipWithError("--send all failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
    // Nodes per second of processor time: its inverse is the time a node.
    state.SetItemsProcessed(state.iterations() * callers);
}
BENCHMARK_CAPTURE(SendToAll, memory, "/dev/shm")->Arg(255)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SendToAll, disk, "")->Arg(255)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace quill

BENCHMARK_MAIN();
