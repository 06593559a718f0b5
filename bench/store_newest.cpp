// Prints the newest messages of a board's store, oldest first: a line a
// message with its time, node, caller, first line and state, as the
// history's table has them, or with --json as --history --json prints
// them. The store's side of the benchmark's comparison with tail.
//   quill_store_newest DATABASE COUNT [--json]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bbs/board_store.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: quill_store_newest DATABASE COUNT [--json]\n");
        return 2;
    }
    const bool json = argc == 4 && std::string(argv[3]) == "--json";
    quill::StoreOptions options;
    options.Path = argv[1];
    quill::BoardStore store(options);
    const std::int64_t now = std::time(nullptr);
    std::string out;
    const quill::StoreProblem problem =
        store.EachNewest(static_cast<std::size_t>(std::atoll(argv[2])), [&](const quill::SentMessage& message) {
            if (json) {
                out += quill::MessageJson(message);
                return;
            }
            const quill::SentEntry& sent = message.Sent;
            out += sent.Time + "  " + std::to_string(sent.Node) + "  " + sent.Caller.value_or("") + "  " +
                   (sent.Lines.empty() ? std::string() : sent.Lines.front()) + "  " + quill::MessageState(message, now) +
                   "\n";
        });
    if (problem != quill::StoreProblem::None) {
        std::fprintf(stderr, "%s %s\n", argv[1], quill::StoreProblemWords(problem));
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
