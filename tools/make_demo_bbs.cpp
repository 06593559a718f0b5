// Writes a small demo BBS into a directory: a USERON.BBS with callers in
// every status, idle nodes and callers who want to chat, and a CONFIG.RA
// whose node message directory is a folder inside the demo directory.
//
// With --live it then keeps changing USERON.BBS as a busy BBS does, until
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

#include "editor/node_message.h"
#include "monitor/node_record.h"

namespace fs = std::filesystem;

namespace quill {
namespace {

const char* const MessageFolder = "nodemsg";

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

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "make_demo_bbs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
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
    fs::path fresh = path;
    fresh += ".new";
    std::error_code error;
    if (!WriteFile(fresh, EncodeUserOnFile(nodes))) return false;
    fs::rename(fresh, path, error);
    return !error;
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
            std::fprintf(stderr, "make_demo_bbs: cannot update %s\n", status_file.c_str());
            return 1;
        }
    }
}

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    using namespace quill;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    int live_seconds = 0;  // 0: write the demo and end
    if (args.size() >= 2 && args[0] == "--live") {
        live_seconds = 3;
        args.erase(args.begin());
        if (args.size() == 2) {
            live_seconds = std::atoi(std::string(args[0]).c_str());
            args.erase(args.begin());
        }
    }
    if (args.size() != 1 || (live_seconds <= 0 && argc > 2)) {
        std::fprintf(stderr, "usage: make_demo_bbs [--live [seconds]] <directory>\n");
        return 2;
    }
    std::error_code error;
    fs::path dir = fs::absolute(fs::path(args[0]), error);
    fs::path messages = dir / MessageFolder;
    if (!error) fs::create_directories(messages, error);
    if (error) {
        std::fprintf(stderr, "make_demo_bbs: cannot create %s: %s\n", messages.c_str(), error.message().c_str());
        return 1;
    }
    std::string message_dir = messages.string() + "/";
    if (message_dir.size() > Text::MaxLength) {
        std::fprintf(stderr, "make_demo_bbs: %s is too long a path for CONFIG.RA\n", message_dir.c_str());
        return 1;
    }
    if (!WriteFile(dir / "USERON.BBS", EncodeUserOnFile(DemoNodes())) ||
        !WriteFile(dir / "CONFIG.RA", EncodeConfigRecord(message_dir)))
        return 1;
    std::printf("Demo BBS written to %s\n", dir.c_str());
    std::fflush(stdout);
    if (live_seconds > 0) return RunLive(dir / "USERON.BBS", live_seconds);
    return 0;
}
