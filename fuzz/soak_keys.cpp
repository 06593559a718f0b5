// Random keys into the real program in a pseudo-terminal, as a sysop at a
// terminal would send them, for a long while: run by scripts/soak on the
// sanitizer build. It reads the screen to know where the program is (node
// browser, overview, history, node prompt, editor, file-name prompt, a
// notice, the discard question, a window over any of them) and picks the
// next key from that place's table, so the run walks every screen and
// reaches every command; it never sends the keys that end the run on
// purpose (Q and Esc in the browser, Ctrl-C). Resident memory is sampled
// as it goes; at the end every screen is left, and the exit code must be 0
// and, on a long run, every place reached.
//
//   soak_keys PROGRAM BBS-DIRECTORY KEYS SEED [NAME=value ...]
//
// The settings go to the program's environment (RA and the drive
// mappings); it runs in the BBS directory, where the files for the
// file-name prompt are written.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/terminal_session.h"

namespace quill {

namespace {

// A key as an xterm sends it, and how often it comes among its place's keys.
struct SoakKey {
    const char* Bytes;
    int Weight;
};

const char* const Esc = "\x1b";
const char* const F1 = "\x1bOP";

// In the editor: mostly words, then the moves, the line commands, the
// paragraph commands, the import and the send, F1; Esc now and then, back
// to where the editor was started from, about once in fifty keys.
const std::vector<SoakKey> EditorKeys = {
    {"e", 60}, {"t", 45}, {"a", 40}, {"o", 40}, {"n", 35}, {"s", 30}, {"r", 30}, {"l", 20}, {"d", 20},
    {"u", 15}, {"m", 12}, {"w", 10}, {"y", 10}, {"k", 5}, {"X", 3}, {"1", 4}, {"9", 3},
    {",", 5}, {".", 6}, {"!", 2}, {"-", 2}, {"~", 1}, {" ", 120},
    {"\xc3\xa9", 3}, {"\xc3\xbc", 3}, {"\xc3\x9f", 2}, {"\xc2\xa3", 1}, {"\xe2\x96\x91", 1}, {"\xe2\x82\xac", 1},
    {"\r", 25}, {"\x7f", 18}, {"\x08", 4}, {"\t", 2},
    {"\x1b[A", 12}, {"\x1b[B", 12}, {"\x1b[C", 10}, {"\x1b[D", 10}, {"\x1b[H", 4}, {"\x1b[F", 4},
    {"\x1b[5~", 3}, {"\x1b[6~", 3}, {"\x1b[2~", 3}, {"\x1b[3~", 6}, {"\x1b[1;5D", 2}, {"\x1b[1;5C", 2},
    {"\x1b[1;5H", 1}, {"\x19", 3}, {"\x15", 3}, {"\x14", 2}, {"\x17", 2}, {"\x05", 2},
    {"\x1b" "b", 2}, {"\x1b" "j", 2}, {"\x1b" "g", 1}, {"\x1b" "c", 1}, {"\x1b" "r", 1},
    {"\x1b[20~", 2}, {"\x1b[21~", 3}, {F1, 1}, {Esc, 20},
};

// " Discard this message?": mostly yes, now and then back to the text.
const std::vector<SoakKey> DiscardKeys = {{Esc, 3}, {"y", 3}, {"n", 2}, {"x", 1}};

// At " Send To Node ": digits, the field's keys, Enter; its help; Esc rarely.
const std::vector<SoakKey> NodePromptKeys = {
    {"1", 10}, {"2", 6}, {"3", 6}, {"4", 4}, {"7", 4}, {"0", 3}, {"\r", 12}, {"\x7f", 3},
    {"\x1b[D", 2}, {"\x1b[C", 2}, {"\x1b[H", 1}, {"\x1b[F", 1}, {"\x1b[3~", 1}, {"\x1b[2~", 1}, {"x", 1},
    {"?", 1}, {Esc, 1},
};

// At "Filename: ": a file of the BBS directory (text or not, any case, as
// a DOS path too), one that does not exist, letters, Enter, Esc.
const std::vector<SoakKey> FileNameKeys = {
    {"notes.txt\r", 5}, {"C:\\RA\\NOTES.TXT\r", 2}, {"long.txt\r", 4}, {"c:\\ra\\Long.Txt\r", 1},
    {"useron.bbs\r", 2}, {"config.ra\r", 1}, {"missing.txt\r", 2}, {"a", 2}, {"\x7f", 1}, {"\r", 1}, {Esc, 1},
};

// In the node browser: the next and previous node, the editor, the
// overview, the history and the help.
const std::vector<SoakKey> BrowserKeys = {
    {"n", 6}, {"N", 2}, {" ", 3}, {"p", 4}, {"P", 1}, {"s", 5}, {"S", 1}, {"\r", 4},
    {"l", 3}, {"h", 2}, {"?", 1}, {F1, 1},
};

// In the overview: the highlight, marks, the panel, the editor for one
// node or those marked, the history, the help, and back.
const std::vector<SoakKey> OverviewKeys = {
    {"\x1b[A", 10}, {"\x1b[B", 10}, {"\x1b[5~", 2}, {"\x1b[6~", 2}, {"\x1b[H", 1}, {"\x1b[F", 1},
    {" ", 4}, {"\r", 2}, {"l", 1}, {"s", 2}, {"a", 1}, {"h", 1}, {"?", 1}, {F1, 1}, {"q", 2}, {Esc, 2},
};

// In the history: the highlight, a message whole, writing one again, the
// help, and back.
const std::vector<SoakKey> HistoryKeys = {
    {"\x1b[A", 8}, {"\x1b[B", 8}, {"\x1b[5~", 2}, {"\x1b[6~", 2}, {"\x1b[H", 1}, {"\x1b[F", 1},
    {"\r", 4}, {"e", 2}, {"?", 1}, {F1, 1}, {"q", 2}, {Esc, 2},
};

// A notice on the frame line, and a window of keys or of a message, wait
// for any key.
const std::vector<SoakKey> AnyKey = {{" ", 2}, {"x", 1}, {"\r", 1}};

enum class Place { Browser, Overview, History, NodePrompt, Editor, FileName, Notice, Discard, Window, Count };
const char* const PlaceNames[] = {"browser", "overview", "history", "node prompt", "editor",
                                  "file-name prompt", "notice", "discard question", "window"};
const std::vector<SoakKey>* const PlaceKeys[] = {&BrowserKeys, &OverviewKeys,  &HistoryKeys, &NodePromptKeys, &EditorKeys,
                                                 &FileNameKeys, &AnyKey,       &DiscardKeys, &AnyKey};
static_assert(std::size(PlaceNames) == static_cast<std::size_t>(Place::Count));
static_assert(std::size(PlaceKeys) == static_cast<std::size_t>(Place::Count));

bool RowHas(const TerminalSession& s, int row, std::string_view text) {
    return s.RowText(row).find(text) != std::string::npos;
}

bool ScreenHas(const TerminalSession& s, std::string_view text) {
    for (int row = 1; row <= s.Rows(); ++row)
        if (RowHas(s, row, text)) return true;
    return false;
}

// What stands in front: a window over any screen, the editor's prompts
// and questions on its frame, the prompt over the browser, the screens.
Place Where(const TerminalSession& s) {
    if (ScreenHas(s, "any key closes this window")) return Place::Window;
    if (RowHas(s, 3, "Quillomat Editor")) {
        if (RowHas(s, 19, "Filename:")) return Place::FileName;
        if (RowHas(s, 19, "press a key")) return Place::Notice;
        if (RowHas(s, 19, "Discard this message?")) return Place::Discard;
        return Place::Editor;
    }
    if (ScreenHas(s, "Send To Node")) return Place::NodePrompt;
    if (RowHas(s, 2, "Messages Sent")) return Place::History;
    if (RowHas(s, 4, "Node Name")) return Place::Overview;
    return Place::Browser;
}

// The keys that leave a screen, which would end the run in the browser.
bool Leaves(const std::string& key) { return key == Esc || key == "q"; }

struct Picker {
    explicit Picker(const std::vector<SoakKey>& keys) : Keys(keys) {
        std::vector<int> weights;
        for (const SoakKey& key : keys) weights.push_back(key.Weight);
        Pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }
    const char* Next(std::mt19937& random) { return Keys[Pick(random)].Bytes; }
    const std::vector<SoakKey>& Keys;
    std::discrete_distribution<std::size_t> Pick;
};

// The resident memory in kB, 0 once the process is gone.
long ResidentKb(pid_t pid, const char* field = "VmRSS:") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string_view(field).size());
    return 0;
}

// Files for the file-name prompt: a short text and one with long lines.
void WriteImportFiles(const std::string& bbs) {
    std::ofstream(bbs + "/NOTES.TXT", std::ios::binary)
        << "The board is down on Sunday night.\r\nBack on Monday.\r\n\r\n   -- the sysop\r\n";
    std::string long_lines;
    for (int i = 0; i < 40; ++i) long_lines += std::string(static_cast<std::size_t>(i * 7 % 300), 'x') + " end\r\n";
    std::ofstream(bbs + "/long.txt", std::ios::binary) << long_lines;
}

// After Esc the program waits out ESCDELAY before it takes it as Esc.
constexpr int EscSettleMs = 80;
// After each key: output stops for this long, or the key is taken as done.
// A key of the browser first presses its button, for 400 ms.
constexpr int QuietMs = 6, BrowserQuietMs = 500;

int QuietAfter(Place place, const std::string& key) {
    if (key == Esc) return EscSettleMs;
    return place == Place::Browser ? BrowserQuietMs : QuietMs;
}
constexpr int SampleEvery = 500;
// Keys enough to reach every place.
constexpr int LongRun = 5000;

int Soak(const std::string& program, const std::string& bbs, int keys, unsigned seed,
         std::vector<std::string> settings) {
    WriteImportFiles(bbs);
    if (::chdir(bbs.c_str()) != 0) {
        std::fprintf(stderr, "soak: cannot go to %s\n", bbs.c_str());
        return 1;
    }
    std::mt19937 random(seed);
    std::vector<Picker> pickers;
    for (const std::vector<SoakKey>* place_keys : PlaceKeys) pickers.emplace_back(*place_keys);

    settings.insert(settings.end(), {"TERM=xterm-256color", "ESCDELAY=25"});
    // The history of the sends, and the rest of the program's state, in the
    // BBS directory, and no configuration file: never the user's own.
    for (const std::string& apart : {"QUILLO_STATE=" + bbs + "/state", "QUILLO_LOG=" + bbs + "/state/sent.jsonl",
                                     "XDG_STATE_HOME=" + bbs + "/state", "XDG_CONFIG_HOME=" + bbs + "/config",
                                     std::string("QUILLO_SYSTEM_CONFIG=")})
        settings = WithSetting(settings, apart);
    TerminalSession s({program}, settings);
    if (!s.WaitForText("Waiting For Call", 20000) && !s.WaitForText("Node:", 1000)) {
        std::fprintf(stderr, "soak: the node browser did not come up\n");
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    const long first_kb = ResidentKb(s.Pid());
    long low_kb = first_kb, high_kb = first_kb, half_way_kb = first_kb;
    std::vector<int> visits(static_cast<std::size_t>(Place::Count), 0);
    std::printf("%8s %10s %8s\n", "keys", "VmRSS kB", "seconds");
    std::printf("%8d %10ld %8d\n", 0, first_kb, 0);

    for (int sent = 1; sent <= keys; ++sent) {
        Place place = Where(s);
        std::string key = pickers[static_cast<int>(place)].Next(random);
        if (Leaves(key)) {
            // In the browser it would end the run: make sure of the place.
            s.WaitQuiet(EscSettleMs, 5000);
            place = Where(s);
            if (place == Place::Browser) key = "n";
        }
        ++visits[static_cast<int>(place)];
        s.Send(key);
        s.WaitQuiet(QuietAfter(place, key), 5000);
        if (auto code = s.WaitExit(0)) {
            std::fprintf(stderr, "soak: the program ended with exit code %d after %d keys, the last \"%s\" in the %s\n",
                         *code, sent, key.c_str(), PlaceNames[static_cast<int>(place)]);
            return 1;
        }
        if (sent % SampleEvery == 0) {
            const long kb = ResidentKb(s.Pid());
            low_kb = std::min(low_kb, kb);
            high_kb = std::max(high_kb, kb);
            if (sent <= keys / 2) half_way_kb = kb;
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
            std::printf("%8d %10ld %8lld\n", sent, kb, static_cast<long long>(seconds));
            std::fflush(stdout);
        }
    }
    const long last_kb = ResidentKb(s.Pid()), peak_kb = ResidentKb(s.Pid(), "VmHWM:");

    // Out of whatever place the last key left, back to the browser and Q.
    std::optional<int> code;
    for (int i = 0; i < 16 && !code; ++i) {
        s.WaitQuiet(BrowserQuietMs, 5000);
        const Place place = Where(s);
        s.Send(place == Place::Browser ? "q" : place == Place::Window ? " " : place == Place::Discard ? "y" : Esc);
        code = s.WaitExit(place == Place::Browser ? 5000 : 0);
    }

    std::printf("keys per place:");
    std::string unreached;
    for (std::size_t i = 0; i < visits.size(); ++i) {
        std::printf(" %s %d", PlaceNames[i], visits[i]);
        if (visits[i] == 0) unreached += std::string(unreached.empty() ? "" : ", ") + PlaceNames[i];
    }
    std::printf("\nVmRSS kB: first %ld, lowest %ld, highest %ld, last %ld; peak (VmHWM) %ld; "
                "the second half of the keys %+ld\n",
                first_kb, low_kb, high_kb, last_kb, peak_kb, last_kb - half_way_kb);
    if (!code) {
        std::fprintf(stderr, "soak: the program did not end after Q\n");
        return 1;
    }
    std::printf("exit code %d\n", *code);
    // A short run may miss a place by chance; a long one that does walks
    // too little of the program.
    if (keys >= LongRun && !unreached.empty()) {
        std::fprintf(stderr, "soak: %d keys never reached: %s\n", keys, unreached.c_str());
        return 1;
    }
    return *code == 0 ? 0 : 1;
}

}  // namespace

}  // namespace quill

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: soak_keys PROGRAM BBS-DIRECTORY KEYS SEED [NAME=value ...]\n");
        return 2;
    }
    const int keys = std::atoi(argv[3]);
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    return quill::Soak(argv[1], argv[2], keys, seed, std::vector<std::string>(argv + 5, argv + argc));
}
