// Writes a small demo BBS: a USERON.BBS with callers in every status, idle
// nodes and callers who want to chat, and a CONFIG.RA whose node message
// directory is a folder beside it.
//
// It is laid out as a DOS BBS leaves it on a Linux disk: the directory
// given is drive C:, the BBS is C:\RA in a lower-case ra/, its names in
// mixed case (useron.bbs, CONFIG.RA, nodemsg/), and CONFIG.RA names the
// message folder as a DOS path, C:\RA\NODEMSG\. It prints what RA and
// QUILLO_DRIVE_C must be; with --env only those two lines, NAME=value.
//
// With --live it then keeps changing useron.bbs as a busy BBS does, until
// it is stopped: callers log on and off, statuses change, a caller asks
// for a chat. Some changes are written into the file in place, others as a
// new file renamed over it, the two ways BBS packages update it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bbs/config.h"
#include "bbs/node_record.h"

namespace fs = std::filesystem;

namespace quill {
namespace {

// The name it was started under (make_demo_bbs, or quillomatic-demo once
// installed), for its messages.
const char* ProgramName = "make_demo_bbs";

// Where the BBS lies on drive C:, and its names, as DOS sees them and as
// they are on the disk.
const char* const BbsFolder = "ra";
const char* const Ra = "C:\\RA";
const char* const StatusFile = "useron.bbs";
const char* const ConfigFile = ConfigFileName;
const char* const MessageFolder = "nodemsg";
const char* const MessageDirectory = "C:\\RA\\NODEMSG\\";

// Idle nodes are records with an empty name.
std::vector<NodeRecord> DemoNodes() {
    return {
        {"Sandra Kowalski", "Sandy", 14400, "Rotterdam, NL", 0, 0, "", 212},
        {"Marcus Oyelaran", "Deadline", 2400, "Lagos", 1, 1, "", 48},
        {},
        {"J\x81rgen Brandt", "Zugvogel", 9600, "Kiel", 2, 0, "", 1377},
        {"Priya Ramaswamy", "", 300, "Pune", 3, 0, "", 3},
        {"Tomas Lindqvist", "Old Tom", 28800, "Truth or Consequences, NM", 4, 1, "", 9021},
        {},
        {"Aiko Tanabe", "Kite", 57600, "Sapporo", 5, 0, "", 1},
        {"Walt Brennan", "Sparky", 19200, "Moose Jaw, SK", 6, 1, "", 640},
        {"New Caller", "", 1200, "Somewhere", 7, 0, "", 1},
        {"Rosa Ferreira", "Fado", 65535, "Porto", 255, 1, "Playing Trade Wars 2002", 65535},
    };
}

// A new file renamed over the old one, so that the program reading it
// never finds it cut short.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    fs::path fresh = path;
    fresh += ".new";
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code error;
    if (out) fs::rename(fresh, path, error);
    if (!out || error) std::fprintf(stderr, "%s: cannot write %s\n", ProgramName, path.c_str());
    return out && !error;
}

// One change of the live demo: node Node (from 1) gets this record.
struct LiveChange {
    int Node;
    NodeRecord Record;
    bool Rename;  // a new file renamed over the old one, else written in place
};

// A round of changes that ends where the demo started, so it can repeat.
std::vector<LiveChange> LiveChanges() {
    std::vector<NodeRecord> start = DemoNodes();
    NodeRecord newcomer{"Dmitri Volkov", "Comrade", 33600, "Novosibirsk", 7, 0, "", 1};
    NodeRecord reading = start[0];
    reading.Status = 2;
    NodeRecord chatty = start[3];
    chatty.WantsChat = 1;
    NodeRecord browsing = newcomer;
    browsing.Status = 0;
    return {
        {3, newcomer, false}, {1, reading, true},  {4, chatty, false}, {5, {}, true},
        {3, browsing, false}, {4, start[3], true}, {1, start[0], false}, {5, start[4], true},
        {3, start[2], true},
    };
}

bool WriteInPlace(const fs::path& path, int node, const NodeRecordBytes& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    off_t at = static_cast<off_t>(node - 1) * static_cast<off_t>(NodeRecordSize);
    bool ok = ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

bool WriteRenamed(const fs::path& path, const std::vector<NodeRecord>& nodes) {
    return WriteFile(path, EncodeUserOnFile(nodes));
}

// Runs until the process is stopped.
int RunLive(const fs::path& status_file, int seconds) {
    std::vector<NodeRecord> nodes = DemoNodes();
    const std::vector<LiveChange> changes = LiveChanges();
    for (std::size_t i = 0;; i = (i + 1) % changes.size()) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const LiveChange& change = changes[i];
        nodes[static_cast<std::size_t>(change.Node - 1)] = change.Record;
        bool written = change.Rename ? WriteRenamed(status_file, nodes)
                                     : WriteInPlace(status_file, change.Node, EncodeNodeRecord(change.Record));
        if (!written) {
            std::fprintf(stderr, "%s: cannot update %s\n", ProgramName, status_file.c_str());
            return 1;
        }
    }
}

}  // namespace
}  // namespace quill

namespace {

struct Options {
    bool EnvOnly = false;
    int LiveSeconds = 0;  // 0: write the demo and end
    std::string Directory;
};

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// [--env] [--live [seconds]] <directory>
bool ParseOptions(std::vector<std::string_view> args, Options& options) {
    while (args.size() > 1) {
        if (args[0] == "--env") {
            options.EnvOnly = true;
        } else if (args[0] == "--live") {
            options.LiveSeconds = 3;
            if (args.size() > 2 && AllDigits(args[1])) {
                options.LiveSeconds = std::atoi(std::string(args[1]).c_str());
                if (options.LiveSeconds <= 0) return false;
                args.erase(args.begin());
            }
        } else {
            return false;
        }
        args.erase(args.begin());
    }
    if (args.size() != 1 || args[0].starts_with("--")) return false;
    options.Directory = std::string(args[0]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quill;
    static const std::string started_as = argc > 0 ? fs::path(argv[0]).filename().string() : "";
    if (!started_as.empty()) ProgramName = started_as.c_str();
    Options options;
    if (!ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc), options)) {
        std::fprintf(stderr, "usage: %s [--env] [--live [seconds]] <directory>\n", ProgramName);
        return 2;
    }
    std::error_code error;
    fs::path drive = fs::absolute(fs::path(options.Directory), error);
    fs::path bbs = drive / BbsFolder;
    fs::path messages = bbs / MessageFolder;
    if (!error) fs::create_directories(messages, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", ProgramName, messages.c_str(), error.message().c_str());
        return 1;
    }
    // The program refuses a path it could not hold whole.
    if ((messages / "NODE256.RA").string().size() > Text::MaxLength) {
        std::fprintf(stderr, "%s: %s is too long a path for the BBS\n", ProgramName, messages.c_str());
        return 1;
    }
    if (!WriteFile(bbs / StatusFile, EncodeUserOnFile(DemoNodes())) ||
        !WriteFile(bbs / ConfigFile, EncodeConfigRecord(MessageDirectory)))
        return 1;
    if (!options.EnvOnly) std::printf("Demo BBS written to %s; to run on it:\n", bbs.c_str());
    std::printf("RA=%s\nQUILLO_DRIVE_C=%s\n", Ra, drive.c_str());
    std::fflush(stdout);
    if (options.LiveSeconds > 0) return RunLive(bbs / StatusFile, options.LiveSeconds);
    return 0;
}
