// What a busy board costs: Quillomatic's browser and overview in an 80x25
// pseudo-terminal under libvterm while a writer rewrites a USERON.BBS of
// 999 records 1000 times a second, in each of the BBS's ways. Reads the
// program's processor time and wake-ups from /proc, counts what it writes
// to the terminal, and times how soon the screen shows the last write.
// Prints one Markdown table; progress goes to the standard error.
//
//   quill_storm_bench [--quick] [--seconds N] [--rate N]
//
// --quick is a short run of one row a screen, which only shows the table
// is whole.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bbs/config.h"
#include "bbs/node_record.h"
#include "bench/pty_harness.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

constexpr int Records = 999;

struct Settings {
    int Ms = 10000;    // each storm
    int Rate = 1000;   // writes a second
    bool Quick = false;
};
constexpr Settings Quick{.Ms = 300, .Rate = 200, .Quick = true};

enum class Way { InPlace, Rename, Truncate };
struct WayOf {
    Way Of;
    const char* Name;
};
constexpr WayOf Ways[] = {
    {Way::InPlace, "in place"},
    {Way::Rename, "renamed over"},
    {Way::Truncate, "cut and written again"},
};

// What each write changes: nothing (the same bytes again), one node picked
// at random, as a busy board goes, or every node in sight.
enum class Alter { Nothing, OneNode, InSight };
struct ChangeOf {
    Alter Of;
    const char* Name;
};
constexpr ChangeOf Changes[] = {
    {Alter::Nothing, "the same bytes"},
    {Alter::OneNode, "one node at random"},
    {Alter::InSight, "the 16 nodes in sight"},
};

struct ScreenOf {
    const char* Name;
    const char* Option;  // on the command line; none for the browser
};
constexpr ScreenOf Screens[] = {{"browser", nullptr}, {"overview", "--overview"}};

NodeRecord Caller(int node, int round) {
    NodeRecord record;
    record.Name = Text("Caller " + std::to_string(node));
    record.Location = Text("Town " + std::to_string(node));
    record.Baud = 14400;
    record.Status = static_cast<std::uint8_t>(round % 8);
    record.Calls = static_cast<std::uint16_t>(round);
    return record;
}

// The board after a write; rounds count the writes.
class Writer {
public:
    explicit Writer(Alter change) : change_(change), rounds_(Records, 0) {}
    std::string Next() {
        ++round_;
        if (change_ == Alter::OneNode) rounds_[random_() % Records] = round_;
        if (change_ == Alter::InSight)
            for (int node = 0; node < 16; ++node) rounds_[node] = round_;
        return Board();
    }
    std::string Board(const char* first_name = nullptr) const {
        std::vector<NodeRecord> nodes;
        for (int node = 1; node <= Records; ++node) nodes.push_back(Caller(node, rounds_[node - 1]));
        if (first_name) nodes[0].Name = first_name;
        return EncodeUserOnFile(nodes);
    }

private:
    Alter change_;
    std::vector<int> rounds_;
    int round_ = 0;
    std::mt19937 random_{7};
};

void WriteBoard(const std::string& path, const std::string& bytes, Way way) {
    switch (way) {
    case Way::InPlace: {
        int fd = ::open(path.c_str(), O_WRONLY);
        if (::pwrite(fd, bytes.data(), bytes.size(), 0) < 0) std::perror("pwrite");
        ::close(fd);
        return;
    }
    case Way::Rename: {
        const std::string fresh = path + ".new";
        int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
        ::close(fd);
        std::filesystem::rename(fresh, path);
        return;
    }
    case Way::Truncate: {
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
        ::close(fd);
        return;
    }
    }
}

struct Storm {
    double CoreShare = 0;      // of one core
    double BytesPerSecond = 0;  // to the terminal
    double WakeupsPerSecond = 0;
    double LastWriteMs = 0;    // from the last write until the screen shows it
};

Storm RunStorm(const Settings& settings, const ScreenOf& screen, const WayOf& way, const ChangeOf& change) {
    Writer board(change.Of);
    TempDir bbs;
    std::filesystem::create_directory(bbs.Path / "msg");
    bbs.Write("CONFIG.RA", EncodeConfigRecord(bbs.File("msg")));
    const std::string status = bbs.File("USERON.BBS");
    bbs.Write("USERON.BBS", board.Board());
    std::vector<std::string> argv{QUILLOMATIC};
    if (screen.Option) argv.push_back(screen.Option);
    TerminalSession s(argv, {"TERM=xterm-256color", "RA=" + bbs.Path.string()});
    s.WaitForText("Caller 1");
    s.WaitQuiet(300);

    std::atomic<bool> stop = false;
    const ProcessCounters before = ReadCounters(s.Pid());
    const std::size_t written_before = s.Output().size();
    const auto start = BenchClock::now();
    std::thread writer([&] {
        const auto step = std::chrono::microseconds(1000000 / settings.Rate);
        auto next = BenchClock::now();
        while (!stop) {
            WriteBoard(status, board.Next(), way.Of);
            next += step;
            std::this_thread::sleep_until(next);
        }
    });
    s.WaitUntil([] { return false; }, settings.Ms);
    stop = true;
    writer.join();
    const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
    const ProcessCounters after = ReadCounters(s.Pid());

    Storm storm;
    storm.CoreShare = (after.CpuMs - before.CpuMs) / (1000.0 * seconds);
    storm.BytesPerSecond = static_cast<double>(s.Output().size() - written_before) / seconds;
    storm.WakeupsPerSecond = static_cast<double>(after.VoluntarySwitches - before.VoluntarySwitches) / seconds;
    s.WaitQuiet(300);
    const auto last = BenchClock::now();
    WriteBoard(status, board.Board("The Last One"), way.Of);
    if (s.WaitForText("The Last One", 5000))
        storm.LastWriteMs = std::chrono::duration<double, std::milli>(BenchClock::now() - last).count();
    else
        storm.LastWriteMs = -1;
    return storm;
}

}  // namespace

}  // namespace quill

int main(int argc, char** argv) {
    using namespace quill;
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            settings = Quick;
        } else if (arg == "--seconds" && i + 1 < argc) {
            settings.Ms = 1000 * std::stoi(argv[++i]);
        } else if (arg == "--rate" && i + 1 < argc) {
            settings.Rate = std::stoi(argv[++i]);
        } else {
            std::cerr << "usage: quill_storm_bench [--quick] [--seconds N] [--rate N]\n";
            return 2;
        }
    }
    std::cout << "USERON.BBS of " << Records << " records written " << settings.Rate << " times a second for "
              << settings.Ms / 1000.0 << " s.\n\n";
    std::cout << "| screen | written | each write changes | processor, % of a core | output, bytes a second | "
                 "wake-ups a second | last write shown after, ms |\n| --- | --- | --- | --- | --- | --- | --- |\n";
    for (const ScreenOf& screen : Screens)
        for (const ChangeOf& change : Changes)
            for (const WayOf& way : Ways) {
                if (settings.Quick && (change.Of != Alter::OneNode || way.Of != Way::Truncate)) continue;
                std::cerr << screen.Name << ", " << way.Name << ", " << change.Name << "...\n";
                const Storm storm = RunStorm(settings, screen, way, change);
                std::printf("| %s | %s | %s | %.1f | %.0f | %.0f | %.0f |\n", screen.Name, way.Name, change.Name,
                            100 * storm.CoreShare, storm.BytesPerSecond, storm.WakeupsPerSecond, storm.LastWriteMs);
                std::fflush(stdout);
            }
    return 0;
}
