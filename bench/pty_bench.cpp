// The benchmark against vim and nano: each program in the same 80x25
// pseudo-terminal under libvterm, typed at as a sysop would, its output
// read back and counted, its idle waits read from /proc. Prints one
// Markdown table (bench_table.h); progress goes to the standard error.
//
//   quill_pty_bench [--quick] [--chars N] [--paste-bytes N] [--idle-ms N] [--starts N] [--presses N]
//                   [--settle-ms N] [--typist-chars N] [--typist-ms N]
//
// --quick sets all of them for a short run; those after it still count.
// vim and nano are found on PATH; a column says "not installed" for one
// that is not there.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_table.h"
#include "bench/pty_harness.h"
#include "support/temp_dir.h"

namespace quill {

namespace {

struct Settings {
    int Chars = 1000;    // characters typed into each editor
    int PasteBytes = 10 * 1024;
    int IdleMs = 10000;  // each wait read from /proc
    int Starts = 5;      // start-ups timed; the median counts
    int Presses = 10;    // N in the browser: node 1 to 11 of the demo BBS
    int SettleMs = 5;    // a pause this long ends a key's output
    // Typed as a typist types, a key once the output has paused this long:
    // a pause longer than a frame, in which a program may still draw what
    // follows the key.
    int TypistChars = 100;
    int TypistMs = 100;
};

// A browser button is drawn pressed for 200 ms, then released for 200 ms:
// a pause shorter than this is inside one key's answer.
constexpr int ButtonSettleMs = 400;
// What a program writes on start may wait for the terminal's answers.
constexpr int StartSettleMs = 300;
// A paste may be read and drawn in parts, and what follows the cursor
// drawn after a pause: its time is to the screen as it stays, once the
// output has paused longer than any program waits to draw.
constexpr int PasteSettleMs = 1000;
// The most a program may take to answer at all.
constexpr int ReplyMs = 5000;

struct Option {
    const char* Name;
    int Settings::*Field;
};
constexpr Option Options[] = {
    {"--chars", &Settings::Chars},     {"--idle-ms", &Settings::IdleMs},     {"--starts", &Settings::Starts},
    {"--presses", &Settings::Presses}, {"--settle-ms", &Settings::SettleMs}, {"--paste-bytes", &Settings::PasteBytes},
    {"--typist-chars", &Settings::TypistChars}, {"--typist-ms", &Settings::TypistMs},
};
// Short enough for a test, long enough that a key wraps and every figure
// has a value.
constexpr Settings Quick{.Chars = 130, .PasteBytes = 1024, .IdleMs = 300, .Starts = 2, .Presses = 2, .SettleMs = 5,
                         .TypistChars = 10, .TypistMs = 100};

// Keys to send, then what the screen shows once they are taken.
struct Step {
    std::string_view Keys;
    std::string_view Shows;
};

struct Program {
    std::string_view Name;
    std::vector<std::string> Command;  // the first found on PATH unless it names a path
    std::string_view FirstScreenShows;
    std::vector<Step> ToEditor;  // from the first screen to typing text
    bool HasBrowser = false;
    std::string_view ClearText;  // keys that leave the text empty, the cursor at its start
};

// Wrapping at column 59 in each; no swap, history or settings files, so
// that every run starts alike and writes nothing while it is measured.
std::vector<Program> Programs() {
    return {
        {"Quillomatic",
         {QUILLOMATIC},
         "Node: 1",
         {{"s", " Send To Node "}, {"3\r", "Esc: Quit"}},
         true,
         "\033c"},  // Alt-C
        {"vim", {"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", "-c", "set tw=59"}, "VIM - Vi IMproved",
         {{"i", "-- INSERT --"}}, false, "\033ggdGi"},
        // M-\ to the first line, M-T cut to the end.
        {"nano", {"nano", "-I", "--breaklonglines", "--fill=59"}, "GNU nano", {}, false, "\033\\\033t"},
    };
}

// Plain words of the sysop's kind, cycled with a fixed step so that the
// text does not repeat line by line.
std::string TypedText(int chars) {
    static const char* const Words[] = {
        "the",  "node",   "three", "caller", "please", "log",   "off",   "before", "midnight", "backup",
        "of",   "message", "base", "runs",   "at",     "two",   "and",   "doors",  "will",     "be",
        "shut", "for",    "an",    "hour",   "thanks", "sysop", "board", "is",     "slow",     "today",
    };
    constexpr std::size_t Count = std::size(Words);
    std::string text;
    for (std::size_t i = 0; static_cast<int>(text.size()) < chars; i += 7) {
        if (!text.empty()) text += ' ';
        text += Words[i % Count];
    }
    text.resize(static_cast<std::size_t>(chars));
    return text;
}

// The same words as lines of a prepared message, each short enough for
// every editor's line, as a terminal pastes them: CR ends a line, and the
// paste is marked (bracketed) at both ends, or sent as plain keys.
std::string PastedText(int bytes, bool marked) {
    const std::string words = TypedText(bytes);
    std::string text;
    std::size_t line = 0;
    for (char ch : words) {
        if (ch == ' ' && line >= 45) {
            text += '\r';
            line = 0;
            continue;
        }
        text += ch;
        ++line;
    }
    return marked ? "\033[200~" + text + "\033[201~" : text;
}

bool Executable(const std::filesystem::path& path) { return access(path.c_str(), X_OK) == 0; }

bool Installed(const std::string& command) {
    if (command.find('/') != std::string::npos) return Executable(command);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        std::size_t end = dirs.find(':');
        std::string_view dir = dirs.substr(0, end);
        if (!dir.empty() && Executable(std::filesystem::path(dir) / command)) return true;
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
    }
    return false;
}

void WriteDemoBbs(const TempDir& dir) {
    std::vector<std::string> args = {MAKE_DEMO_BBS, dir.Path.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = 0;
    bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("cannot write the demo BBS with ") + MAKE_DEMO_BBS);
}

void Expect(bool holds, const Program& program, const std::string& what) {
    if (!holds) throw std::runtime_error(std::string(program.Name) + ": " + what);
}

double WaitedMs(const Response& response, const Program& program) {
    Expect(response.EchoMs >= 0, program, "no answer");
    return response.EchoMs;
}

// One program being measured: its session and what is gathered of it.
struct Subject {
    explicit Subject(const Program& program) : P(program) {}
    const Program& P;
    std::unique_ptr<TerminalSession> Session;
    Figures Values;
    std::vector<double> Starts, Typed, Echoes, Wraps, Typist;
    long WrapBytes = 0, WrapPlain = 0;
};

struct Idle {
    double WakeUps, CpuMs;
};

// The programs left alone together; whatever they write meanwhile is read
// afterwards. In their order.
std::vector<Idle> MeasureIdle(const std::vector<Subject*>& subjects, int idle_ms) {
    std::vector<ProcessCounters> before;
    for (Subject* subject : subjects) before.push_back(ReadCounters(subject->Session->Pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    std::vector<Idle> idle;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        ProcessCounters after = ReadCounters(subjects[i]->Session->Pid());
        idle.push_back({static_cast<double>(after.VoluntarySwitches - before[i].VoluntarySwitches),
                        after.CpuMs - before[i].CpuMs});
    }
    for (Subject* subject : subjects) subject->Session->WaitQuiet(50);
    return idle;
}

// A start-up timed from the fork to the complete first screen.
std::unique_ptr<TerminalSession> Start(Subject& subject, const std::vector<std::string>& environment) {
    const Program& p = subject.P;
    BenchClock::time_point since = BenchClock::now();
    auto s = std::make_unique<TerminalSession>(p.Command, environment);
    Response first = Follow(*s, "", ReplyMs, StartSettleMs, since);
    Expect(s->WaitForText(p.FirstScreenShows, 0), p, "first screen without \"" + std::string(p.FirstScreenShows) + "\"");
    subject.Starts.push_back(WaitedMs(first, p));
    if (!subject.Values.FirstScreenBytes) subject.Values.FirstScreenBytes = static_cast<double>(first.Bytes);
    return s;
}

void Browse(Subject& subject, const Settings& settings) {
    Figures& f = subject.Values;
    f.BrowserWakeUps = MeasureIdle({&subject}, settings.IdleMs).front().WakeUps;
    std::vector<double> bytes;
    long total = 0, cells = 0, plain = 0;
    for (int i = 0; i < settings.Presses; ++i) {
        Response r = Follow(*subject.Session, "n", ReplyMs, ButtonSettleMs);
        WaitedMs(r, subject.P);
        bytes.push_back(static_cast<double>(r.Bytes));
        total += static_cast<long>(r.Bytes);
        cells += r.Changed.Cells;
        plain += r.Changed.PlainBytes;
    }
    f.BrowserMean = Mean(bytes);
    if (cells > 0) f.BrowserRatio = static_cast<double>(total) / static_cast<double>(cells);
    if (plain > 0) f.BrowserPlainRatio = static_cast<double>(total) / static_cast<double>(plain);
}

void OpenEditor(Subject& subject) {
    TerminalSession& s = *subject.Session;
    for (const Step& step : subject.P.ToEditor) {
        s.Send(step.Keys);
        Expect(s.WaitForText(step.Shows, ReplyMs), subject.P, "never showed \"" + std::string(step.Shows) + "\"");
    }
    Expect(s.WaitQuiet(ButtonSettleMs, ReplyMs), subject.P, "does not settle in the editor");
}

// A key wrapped when the cursor went back left: to the next line, or to
// the same row of a scrolled window.
void TypeKey(Subject& subject, char ch, const Settings& settings) {
    Response r = Follow(*subject.Session, std::string_view(&ch, 1), ReplyMs, settings.SettleMs);
    subject.Echoes.push_back(WaitedMs(r, subject.P));
    subject.Typed.push_back(static_cast<double>(r.Bytes));
    if (r.After.CursorColumn < r.Before.CursorColumn) {
        subject.Wraps.push_back(static_cast<double>(r.Bytes));
        subject.WrapBytes += static_cast<long>(r.Bytes);
        subject.WrapPlain += r.Changed.PlainBytes;
    }
}

// A key and everything the program writes for it, until a typist's pause.
void TypeAsATypist(Subject& subject, char ch, const Settings& settings) {
    Response r = Follow(*subject.Session, std::string_view(&ch, 1), ReplyMs, settings.TypistMs);
    WaitedMs(r, subject.P);
    subject.Typist.push_back(static_cast<double>(r.Bytes));
}

void Paste(Subject& subject, const Settings& settings, bool marked) {
    Response r = Follow(*subject.Session, PastedText(settings.PasteBytes, marked), ReplyMs, PasteSettleMs);
    (marked ? subject.Values.PasteMs : subject.Values.PastePlainMs) = WaitedMs(r, subject.P);
}

void SumUpTyping(Subject& subject) {
    Figures& f = subject.Values;
    f.TypedMedian = Percentile(subject.Typed, 50);
    f.TypedMean = Mean(subject.Typed);
    f.WrapMean = Mean(subject.Wraps);
    if (!subject.Wraps.empty())
        f.WrapPlainMean = static_cast<double>(subject.WrapPlain) / static_cast<double>(subject.Wraps.size());
    if (subject.WrapPlain > 0)
        f.WrapRatio = static_cast<double>(subject.WrapBytes) / static_cast<double>(subject.WrapPlain);
    f.EchoMedianMs = Percentile(subject.Echoes, 50);
    f.EchoP99Ms = Percentile(subject.Echoes, 99);
    std::cerr << subject.P.Name << ": " << subject.Typed.size() << " characters typed, " << subject.Wraps.size()
              << " wrapped\n";
}

// The programs take turns, key by key and start by start, so that what
// else the machine does meanwhile falls on all of them alike.
void Measure(std::vector<Subject>& subjects, const Settings& settings, const std::vector<std::string>& environment) {
    for (Subject& subject : subjects) subject.Session = Start(subject, environment);
    for (Subject& subject : subjects)
        if (subject.P.HasBrowser) Browse(subject, settings);
    for (Subject& subject : subjects) OpenEditor(subject);
    // A typist's message first, then the fast typing on a text as empty.
    for (char ch : TypedText(settings.TypistChars))
        for (Subject& subject : subjects) TypeAsATypist(subject, ch, settings);
    for (Subject& subject : subjects) {
        subject.Values.TypistMean = Mean(subject.Typist);
        subject.Session->Send(subject.P.ClearText);
        Expect(subject.Session->WaitQuiet(ButtonSettleMs, ReplyMs), subject.P, "does not settle after the clearing");
    }
    for (char ch : TypedText(settings.Chars))
        for (Subject& subject : subjects) TypeKey(subject, ch, settings);
    std::vector<Subject*> all;
    for (Subject& subject : subjects) {
        SumUpTyping(subject);
        all.push_back(&subject);
    }
    for (bool marked : {true, false})
        for (Subject& subject : subjects) Paste(subject, settings, marked);
    std::vector<Idle> idle = MeasureIdle(all, settings.IdleMs);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        subjects[i].Values.EditorWakeUps = idle[i].WakeUps;
        subjects[i].Values.EditorIdleCpuMs = idle[i].CpuMs;
        subjects[i].Values.PeakMemoryMb = PeakMemoryMb(subjects[i].Session->Pid());
        subjects[i].Session.reset();
    }
    for (int start = 1; start < settings.Starts; ++start)
        for (Subject& subject : subjects) Start(subject, environment);
    for (Subject& subject : subjects) subject.Values.StartUpMs = Percentile(subject.Starts, 50);
}

Settings ParseArguments(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--quick") {
            settings = Quick;
            continue;
        }
        bool known = false;
        for (const Option& option : Options)
            if (arg == option.Name && i + 1 < argc) {
                settings.*option.Field = std::atoi(argv[++i]);
                known = true;
            }
        if (!known) throw std::runtime_error("unknown argument " + std::string(arg));
    }
    return settings;
}

}  // namespace

int BenchMain(int argc, char** argv) {
    Settings settings = ParseArguments(argc, argv);
    TempDir bbs;
    WriteDemoBbs(bbs);
    const std::vector<Program> programs = Programs();
    std::vector<Subject> subjects;
    for (const Program& program : programs)
        if (Installed(program.Command.front())) subjects.emplace_back(program);
    // The demo is drive C: of a DOS BBS.
    Measure(subjects, settings, {"TERM=xterm-256color", "RA=C:\\RA", "QUILLO_DRIVE_C=" + bbs.Path.string()});
    std::vector<ProgramColumn> columns;
    for (const Program& program : programs) {
        ProgramColumn column{std::string(program.Name), false, {}};
        for (const Subject& subject : subjects)
            if (&subject.P == &program) column = {column.Name, true, subject.Values};
        columns.push_back(column);
    }
    std::cout << "80x25 pseudo-terminal under libvterm, TERM=xterm-256color; " << settings.Chars
              << " characters typed, " << settings.TypistChars << " more a key once the output has paused "
              << settings.TypistMs << " ms; " << settings.Presses << " N in the browser; waits of " << settings.IdleMs / 1000.0
              << " s; start-up the median of " << settings.Starts << ".\n\n";
    PrintTable(std::cout, columns);
    return 0;
}

}  // namespace quill

int main(int argc, char** argv) {
    try {
        return quill::BenchMain(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "quill_pty_bench: " << error.what() << "\n";
        return 1;
    }
}
