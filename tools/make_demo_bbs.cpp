// Writes a small demo BBS into a directory: a USERON.BBS with callers in
// every status, idle nodes and callers who want to chat, and a CONFIG.RA
// whose node message directory is a folder inside the demo directory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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

}  // namespace
}  // namespace quill

int main(int argc, char** argv) {
    using namespace quill;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_bbs <directory>\n");
        return 2;
    }
    std::error_code error;
    fs::path dir = fs::absolute(argv[1], error);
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
    return 0;
}
