// The load runs of --serve (scripts/load-serve), all on loopback for a
// bounded time.
//
// The checked run: the real program on a demo BBS whose USERON.BBS
// changes 100 times a second, 64 clients asking for /api/nodes over
// kept-alive connections and 32 event streams. Every answer is checked
// whole, and each stream's board, followed event by event, must be right
// after every event and end on the last change. The figures are the
// latencies, the bytes a stream took, the server's peak memory and the
// counts. Exits 1 when any answer or event was wrong or missing.
//
// With --compare: the same program on a still board beside nginx serving
// the same bytes (the document and the headers) from a file, with as many
// worker processes as the server has threads, both under the same wrk
// load; rounds taken in turn, the median of each figure kept.
//
// Usage: serve_load QUILLOMATIC MAKE_DEMO_BBS [--seconds S] [--clients N]
//        [--streams N] [--changes-per-second N] [--nodes N]
//        [--compare] [--rounds N]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bbs/node_record.h"
#include "support/bbs_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Defaults hold for options left out. Nodes 0 keeps the demo's own records. Clients counts the
// polling threads of the checked run and wrk's connections with --compare, where wrk wants at
// least as many connections as its 4 threads. Changes is a divisor in CheckedRun, so it has to be
// above 0.
struct Settings {
    std::string Quillomatic, MakeDemo;
    double Seconds = 10;
    int Clients = 64, Streams = 32, Changes = 100, Nodes = 0, Rounds = 3;
    bool Compare = false;
};

// The I/O threads of the server (web/server.cpp), and so nginx's workers.
constexpr int ServerThreads = 2;

// The command goes through the shell, so callers quote their paths. The exit status is not passed
// on: a command that fails to start yields an empty string, one that fails later whatever it had
// printed.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pipe) ::pclose(pipe);
    return out;
}

// Returns a descriptor the caller must close, or -1. StartNginx also uses it as a probe, so a
// refused connection is an ordinary result here.
int Connect(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, Nagle's algorithm could hold back a small request and the wait would count as
    // the server's latency.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return; a
        // SIGPIPE would end the whole load run, not just this client.
        ssize_t more = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (more <= 0) return false;
        // send may take part of the bytes, so the next round goes on from where this one stopped.
        sent += static_cast<std::size_t>(more);
    }
    return true;
}

// Reads into buffer until it holds want bytes or the deadline passes.
bool ReadTo(int fd, std::string& buffer, std::size_t want, Clock::time_point until) {
    char chunk[65536];
    // want is the total size of the buffer, not an amount to add: a caller passes size() + 1 to
    // wait for anything new. The buffer may end up holding more than want, and what it already
    // holds counts, even after the deadline.
    while (buffer.size() < want) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        // The time left is worked out anew each round, so data arriving in small pieces cannot
        // stretch the deadline.
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // 0 means the peer closed the connection. Bytes read before that stay in the buffer for
        // the caller to look at.
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// One whole answer of a kept-alive connection: its head and its body.
struct Answer {
    // Head keeps the status line and the CRLF after its last header, but not the blank line;
    // StartNginx splits it into lines again.
    std::string Head, Body;
};
// The buffer belongs to the connection and must be handed back on the next call, as a read may
// bring in bytes past this answer. On nullopt nothing is taken out of it, and the caller can quote
// what did arrive.
std::optional<Answer> ReadAnswer(int fd, std::string& buffer, Clock::time_point until) {
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!ReadTo(fd, buffer, buffer.size() + 1, until)) return std::nullopt;
    std::size_t length_at = buffer.find("Content-Length: ");
    // A match past the head's end would lie in the body and say nothing about its length. An
    // answer without the header is refused, since its end could not be told.
    if (length_at == std::string::npos || length_at > head_end) return std::nullopt;
    // "Content-Length: " is 16 characters long; stoul stops at the carriage return after the
    // digits.
    std::size_t length = std::stoul(buffer.substr(length_at + 16));
    // The total needed is head, 4 bytes of blank line and body: a head_end of 120 and a length of
    // 5000 ask for 5124 bytes. head_end stays valid because ReadTo only appends.
    if (!ReadTo(fd, buffer, head_end + 4 + length, until)) return std::nullopt;
    Answer answer{buffer.substr(0, head_end + 2), buffer.substr(head_end + 4, length)};
    buffer.erase(0, head_end + 4 + length);
    return answer;
}

// HTTP/1.1 keeps the connection open unless told otherwise, so no Connection header is needed for
// Client to reuse it.
std::string NodesRequest(const std::string& token) {
    return "GET /api/nodes HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

// The node document is whole and right: every node of the board, in order.
bool RightNodes(const Json& nodes, std::size_t count) {
    if (!nodes.is_array() || nodes.size() != count) return false;
    // Node numbers start at 1 and array places at 0, so place 0 must hold node 1. A gap, a
    // duplicate or a swap fails at the first place it touches.
    for (std::size_t i = 0; i < count; ++i)
        if (!nodes[i].is_object() || nodes[i]["node"] != i + 1 || !nodes[i]["name"].is_string()) return false;
    return true;
}

// One for each client thread, which writes it without a lock; CheckedRun reads it after the join.
struct ClientResult {
    std::vector<double> Latencies;  // ms
    int Wrong = 0;
    std::string FirstProblem;
};

void Client(std::uint16_t port, const std::string& token, std::size_t nodes, Clock::time_point end, ClientResult& result) {
    const std::string request = NodesRequest(token);
    // Every failure is counted, but the text of the first is kept, as later ones are often its
    // consequences.
    auto wrong = [&](const std::string& why) {
        if (result.Wrong++ == 0) result.FirstProblem = why;
    };
    int fd = -1;
    std::string buffer;
    while (Clock::now() < end) {
        // Connects at the start and again after a failed answer; otherwise the one connection
        // serves all requests.
        if (fd < 0 && (fd = Connect(port)) < 0) {
            wrong("cannot connect");
            // The pause keeps a server that refuses connections from turning this loop into a
            // spin.
            std::this_thread::sleep_for(10ms);
            continue;
        }
        // The clock starts after the connection is made, so latency covers the request and the
        // whole answer, not the handshake. A request begun just before end may still take its 10
        // seconds.
        auto start = Clock::now();
        std::optional<Answer> answer;
        if (SendAll(fd, request)) answer = ReadAnswer(fd, buffer, start + 10s);
        if (!answer) {
            wrong("no whole answer: " + buffer.substr(0, 80));
            ::close(fd);
            fd = -1;
            // Half an answer left from the old connection would be read as the start of the first
            // one on the new.
            buffer.clear();
            continue;
        }
        // Taken before the document is parsed, so the cost of checking is not in the figure. An
        // answer that proves wrong still counts as a latency; one that never came whole does not.
        result.Latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!answer->Head.starts_with("HTTP/1.1 200 ")) wrong("status: " + answer->Head.substr(0, 40));
        else if (!RightNodes(Json::parse(answer->Body, nullptr, false)["nodes"], nodes)) wrong("wrong document");
    }
    if (fd >= 0) ::close(fd);
}

// Filled by one stream thread and read after its join. Events and Behind are kept apart, so a
// "behind" event does not raise the event count.
struct StreamResult {
    int Events = 0;  // the documents and the changes
    int Behind = 0;
    std::size_t Bytes = 0;
    int Wrong = 0;
    // Null until the first "nodes" event, which makes RightNodes fail and so marks a change that
    // comes before any document as wrong.
    Json Board;  // the nodes as the events have made them
    std::string FirstProblem;
};

// What one event does to the board a stream follows: false when it is
// wrong.
bool Follow(StreamResult& result, const Json& event, std::size_t nodes) {
    // A text that did not parse arrives here as a discarded value, which is no object, and counts
    // as a wrong event.
    if (!event.is_object() || !event["event"].is_string()) return false;
    const std::string kind = event["event"];
    if (kind == "nodes") {
        // A document replaces the board whole, whatever the changes before it had made of it.
        result.Board = event["nodes"];
        ++result.Events;
    } else if (kind == "changed") {
        // The board is checked before the records are applied, because they are stored by place:
        // without a full array there is no place to put them.
        if (!event["nodes"].is_array() || !RightNodes(result.Board, nodes)) return false;
        for (const Json& record : event["nodes"]) {
            if (!record.is_object() || !record["node"].is_number_unsigned()) return false;
            std::size_t node = record["node"];
            if (node < 1 || node > nodes) return false;
            // A changed record replaces the old one entirely: node 3 goes to place 2. If its own
            // number or name were unfit, the check at the end would find it.
            result.Board[node - 1] = record;
        }
        ++result.Events;
    } else if (kind == "behind") {
        // The board is left as it stands and is not checked here.
        ++result.Behind;
        return true;
    } else {
        return event["node"].is_number();  // one of the watch's own events
    }
    return RightNodes(result.Board, nodes);
}

// Runs on a thread of its own until end, cutting the byte stream into events and handing each to
// Follow.
void Stream(std::uint16_t port, const std::string& token, std::size_t nodes, Clock::time_point end, StreamResult& result) {
    int fd = Connect(port);
    if (fd < 0 || !SendAll(fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n")) {
        result.Wrong++;
        result.FirstProblem = "cannot open the stream";
        return;
    }
    std::string buffer;
    bool head = false;
    while (Clock::now() < end) {
        std::size_t before = buffer.size();
        // Returns as soon as anything arrives. The result is not needed, as the change in the
        // buffer's size tells what came; the 200 ms limit makes the loop look at the clock even on
        // a quiet stream.
        ReadTo(fd, buffer, buffer.size() + 1, std::min(end, Clock::now() + 200ms));
        // Counts all that came over the socket: the response head, the frames and the heartbeats.
        result.Bytes += buffer.size() - before;
        if (!head) {
            std::size_t at = buffer.find("\r\n\r\n");
            // The head may arrive in pieces; what is there stays in the buffer for the next round.
            if (at == std::string::npos) continue;
            if (!buffer.starts_with("HTTP/1.1 200 ")) {
                result.Wrong++;
                result.FirstProblem = buffer.substr(0, 40);
                break;
            }
            head = true;
            // Events may have come in the same read as the head, so only the head and its blank
            // line go.
            buffer.erase(0, at + 4);
        }
        // A blank line ends a frame. The erase sits in the loop's step so that skipped frames are
        // dropped too; a frame still without its blank line waits for more bytes.
        for (std::size_t at; (at = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, at + 2)) {
            std::string frame = buffer.substr(0, at);
            if (!frame.starts_with("data: ")) continue;  // the retry line, heartbeats
            std::string data = frame.substr(6);
            // The counter is reached only when Follow says false, and the text is kept when it was
            // still 0.
            if (!Follow(result, Json::parse(data, nullptr, false), nodes) && result.Wrong++ == 0)
                result.FirstProblem = "wrong event: " + data.substr(0, 80);
        }
    }
    ::close(fd);
}

// p is a fraction from 0 to 1, not a percentage. The values come by copy because nth_element
// reorders them.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    // Of 3 values, 0.5 gives place 1, the middle one; of 200, 0.99 gives place 198. With an even
    // count the median is the upper of the two middle values, and the min keeps p = 1 inside the
    // array.
    std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Returns the value with its unit, so "VmHWM:", blanks and "5120 kB" give "5120 kB". The entry in
// /proc goes when the process is reaped, so callers read it before Stop; "?" stands for a field
// not found.
std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return line.substr(name.size() + 1 + line.substr(name.size() + 1).find_first_not_of(" \t"));
    return "?";
}

// A program started with its output into log, its input from nowhere.
pid_t Start(const std::vector<std::string>& command, const std::string& log) {
    // The caller owns the child and must reap it, by Stop or by waitpid. The parent learns nothing
    // of a failed exec here; it shows as exit status 127.
    pid_t child = ::fork();
    if (child == 0) {
        // dup2 does not copy the close-on-exec flag, so the program keeps its standard streams
        // while the extra descriptors close at the exec.
        int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::dup2(err, STDOUT_FILENO);
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        // execv wants a null-terminated array and does not search PATH, so the first word must be
        // a path to the program.
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Asks the program to end and waits for it without a limit. The result follows the shell's habit:
// an exit status as it is, a signal as 128 plus its number, so a program killed by SIGTERM (15)
// gives 143 and not 0.
int Stop(pid_t child) {
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A demo BBS in dir, of nodes records when given (callers past the
// demo's own), and the server on it.
struct Served {
    // Set by the caller before Serve, which fills in the rest; a Port of 0 means the server's port
    // is not known yet.
    fs::path Dir;
    std::string StatusFile, Token;
    std::size_t Nodes = 0;
    pid_t Pid = -1;
    std::uint16_t Port = 0;
};

bool Serve(const Settings& settings, Served& served) {
    // The tool prints NAME=value lines, which go into this process's environment for the server to
    // inherit, so this must come before Start.
    std::string env = Run("'" + settings.MakeDemo + "' --env '" + (served.Dir / "bbs").string() + "'");
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);) {
        // Split at the first equals sign, so a value may hold more of them; lines without one are
        // passed over.
        std::size_t eq = line.find('=');
        if (eq != std::string::npos) ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
    }
    ::setenv("XDG_STATE_HOME", (served.Dir / "state").c_str(), 1);
    served.StatusFile = (served.Dir / "bbs" / "ra" / "useron.bbs").string();
    // The file's size gives the records it already has: with 5 in it and --nodes 255, nodes 6 to
    // 255 are written. A --nodes at or below the present count changes nothing.
    for (int node = static_cast<int>(fs::file_size(served.StatusFile) / quill::NodeRecordSize) + 1; node <= settings.Nodes; ++node) {
        quill::NodeRecord record;
        record.Name = quill::Text("Caller " + std::to_string(node));
        record.Location = "Anywhere";
        record.Baud = 33600;
        record.Calls = static_cast<std::uint16_t>(node);
        quill::WriteRecordInPlace(served.StatusFile, node, record);
    }
    // Measured again from the file, so the checks expect what the server can read there, not what
    // was asked for.
    served.Nodes = fs::file_size(served.StatusFile) / quill::NodeRecordSize;

    const std::string log = (served.Dir / "serve.log").string();
    // Port 0 lets the system choose a free one, so runs do not collide; the number has to be
    // learned from the log.
    served.Pid = Start({settings.Quillomatic, "--serve=127.0.0.1:0"}, log);
    // At most 200 tries 25 ms apart, about 5 seconds.
    for (int i = 0; i < 200 && served.Port == 0; ++i) {
        std::this_thread::sleep_for(25ms);
        std::ifstream in(log);
        std::string first;
        std::getline(in, first);
        std::smatch found;
        // The slash after the digits must be there too, so a line caught half written cannot yield
        // a shortened port number.
        if (std::regex_search(first, found, std::regex("127\\.0\\.0\\.1:(\\d+)/")))
            served.Port = static_cast<std::uint16_t>(std::stoi(found[1]));
    }
    if (served.Port == 0) {
        std::fprintf(stderr, "serve_load: the server did not start\n");
        Stop(served.Pid);
        return false;
    }
    // Read once the server has announced its address. It lies under the XDG_STATE_HOME set above,
    // so the run does not touch the user's own state.
    std::getline(std::ifstream(served.Dir / "state" / "quillomatic" / "token"), served.Token);
    return true;
}

// Needs a board of at least 3 nodes, as node 3 is the one rewritten and looked up at the end. It
// stops the server itself before reporting.
int CheckedRun(const Settings& settings, Served& served) {
    // The streams open first and run on a little past the writes, to see
    // the last of them.
    const auto start = Clock::now() + 300ms;
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.Seconds));
    std::vector<StreamResult> streams(static_cast<std::size_t>(settings.Streams));
    // Both vectors get their full size before any thread starts and keep it, since the threads
    // hold references into them.
    std::vector<ClientResult> clients(static_cast<std::size_t>(settings.Clients));
    std::vector<std::thread> threads;
    for (StreamResult& stream : streams)
        threads.emplace_back(Stream, served.Port, served.Token, served.Nodes, end + 1500ms, std::ref(stream));
    std::this_thread::sleep_until(start);
    for (ClientResult& client : clients)
        threads.emplace_back(Client, served.Port, served.Token, served.Nodes, end, std::ref(client));

    // The BBS at work: node 3's record rewritten in place, the changes
    // spread evenly over each second.
    int changes = 0;
    // Each change carries a new name, so the name on a stream's board at the end tells whether the
    // last write reached it.
    std::string last_name;
    const auto step = std::chrono::duration_cast<Clock::duration>(1s) / settings.Changes;
    // Each due time is counted from the one before, not from now, so a late write does not delay
    // the rest: at 100 a second the step is 10 ms, and 10 seconds make 1000 changes.
    for (auto next = start; next < end; next += step) {
        std::this_thread::sleep_until(next);
        last_name = "Load Caller " + std::to_string(++changes);
        quill::NodeRecord record;
        record.Name = quill::Text(last_name);
        record.Location = "Loopback";
        record.Baud = 9600;
        // Runs through 0 to 4, so the status differs from one write to the next as well as the
        // name.
        record.Status = static_cast<std::uint8_t>(changes % 5);
        quill::WriteRecordInPlace(served.StatusFile, 3, record);
    }
    const auto writes_done = Clock::now();
    // The results may be read from here on; the streams end last, 1.5 seconds after the clients'
    // end time.
    for (std::thread& thread : threads) thread.join();

    // Must come before Stop, which reaps the process.
    const std::string peak = StatusField(served.Pid, "VmHWM"), resident = StatusField(served.Pid, "VmRSS");
    const int exit = Stop(served.Pid);

    std::vector<double> latencies;
    int wrong = 0;
    std::string problem;
    for (ClientResult& client : clients) {
        latencies.insert(latencies.end(), client.Latencies.begin(), client.Latencies.end());
        wrong += client.Wrong;
        // The first problem found is shown, the clients' ahead of the streams'.
        if (problem.empty()) problem = client.FirstProblem;
    }
    // The minimum starts from a real stream's count; started from 0 it would stay there.
    int fewest_events = streams.empty() ? 0 : streams.front().Events, most_events = 0, stale = 0, behind = 0;
    std::size_t most_bytes = 0;
    for (StreamResult& stream : streams) {
        wrong += stream.Wrong;
        if (problem.empty()) problem = stream.FirstProblem;
        fewest_events = std::min(fewest_events, stream.Events);
        most_events = std::max(most_events, stream.Events);
        most_bytes = std::max(most_bytes, stream.Bytes);
        behind += stream.Behind;
        // Node 3 is at place 2. The board is checked first, so a stream that never got a document
        // counts as stale without a look inside it.
        if (!RightNodes(stream.Board, served.Nodes) || stream.Board[2]["name"] != last_name) ++stale;
    }
    // The span of the writes serves as the base for all rates, leaving out the streams' lead and
    // their time after it.
    const double seconds = std::chrono::duration<double>(writes_done - start).count();
    const double requests = static_cast<double>(latencies.size());
    std::printf("loopback, %zu nodes, %d clients on /api/nodes (kept alive, bearer token) and %d event streams, %.1f s,\n"
                "USERON.BBS rewritten %d times (%d a second)\n\n",
                served.Nodes, settings.Clients, settings.Streams, seconds, changes, settings.Changes);
    std::printf("| figure | value |\n| --- | --- |\n");
    std::printf("| requests answered | %.0f (%.0f a second) |\n", requests, requests / seconds);
    std::printf("| latency, median | %.2f ms |\n", Percentile(latencies, 0.5));
    std::printf("| latency, p99 | %.2f ms |\n", Percentile(latencies, 0.99));
    std::printf("| latency, most | %.2f ms |\n", latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    std::printf("| events a stream received | %d to %d |\n", fewest_events, most_events);
    std::printf("| bytes a stream received, most | %zu (%.0f a second) |\n", most_bytes,
                static_cast<double>(most_bytes) / seconds);
    std::printf("| streams that fell behind | %d |\n", behind);
    std::printf("| streams whose board ends on the last change | %d of %d |\n", settings.Streams - stale, settings.Streams);
    std::printf("| wrong or missing answers and events | %d |\n", wrong);
    std::printf("| server's peak memory (VmHWM) | %s |\n", peak.c_str());
    std::printf("| server's memory at the end (VmRSS) | %s |\n", resident.c_str());
    std::printf("| server's exit after SIGTERM | %d |\n", exit);
    if (!problem.empty()) std::printf("\nfirst problem: %s\n", problem.c_str());
    // Streams that fell behind do not fail the run as long as their boards end right. No latencies
    // at all does, or a server that exits with anything but 0.
    return wrong == 0 && stale == 0 && !latencies.empty() && exit == 0 ? 0 : 1;
}

// ---- the comparison with nginx ----

struct WrkFigures {
    // A figure that wrk's output did not yield stays 0.
    double PerSecond = 0, MedianMs = 0, P99Ms = 0;
    std::string Problem;
};

double Milliseconds(const std::string& figure) {
    // stod stops at the unit. "us" and "ms" also end in "s", so they are tested first: "850us"
    // gives 0.85, "1.20ms" gives 1.2 and "1.5s" gives 1500.
    double value = std::stod(figure);
    if (figure.ends_with("us")) return value / 1000;
    if (figure.ends_with("ms")) return value;
    return value * 1000;  // "s"
}

// Both servers get the very same request, the bearer token included, so the one difference is who
// answers. The duration is cut to whole seconds: 2.5 runs as 2.
WrkFigures Wrk(std::uint16_t port, const std::string& token, const Settings& settings, const fs::path& dir) {
    const std::string out = (dir / "wrk.out").string();
    pid_t wrk = Start({"/usr/bin/wrk", "-t4", "-c" + std::to_string(settings.Clients),
                       "-d" + std::to_string(static_cast<int>(settings.Seconds)) + "s", "--latency", "-H",
                       "Authorization: Bearer " + token, "http://127.0.0.1:" + std::to_string(port) + "/api/nodes"},
                      out);
    // The status is not examined; a wrk that failed is known by the missing Requests/sec figure.
    int status = 0;
    ::waitpid(wrk, &status, 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WrkFigures figures;
    std::smatch found;
    if (std::regex_search(text, found, std::regex(R"(Requests/sec:\s+([\d.]+))"))) figures.PerSecond = std::stod(found[1]);
    if (std::regex_search(text, found, std::regex(R"(\n\s+50%\s+([\d.]+[mu]?s))"))) figures.MedianMs = Milliseconds(found[1]);
    if (std::regex_search(text, found, std::regex(R"(\n\s+99%\s+([\d.]+[mu]?s))"))) figures.P99Ms = Milliseconds(found[1]);
    if (std::regex_search(text, found, std::regex(R"((Non-2xx or 3xx responses: \d+|Socket errors: [^\n]*))")))
        figures.Problem = found[1];
    // Replaces any problem found above, as without a rate the start of wrk's own output explains
    // more.
    if (figures.PerSecond == 0) figures.Problem = "wrk: " + text.substr(0, 200);
    return figures;
}

// The server's answer to /api/nodes as bytes, for nginx to serve the same.
std::optional<Answer> Fetch(const Served& served) {
    // A connection of its own for a single request, made before the load begins; nullopt when any
    // step of it fails.
    int fd = Connect(served.Port);
    std::string buffer;
    std::optional<Answer> answer;
    if (fd >= 0 && SendAll(fd, NodesRequest(served.Token))) answer = ReadAnswer(fd, buffer, Clock::now() + 5s);
    if (fd >= 0) ::close(fd);
    return answer;
}

// nginx serving the answer's body at /api/nodes with the answer's
// headers, from a configuration and a folder of its own.
pid_t StartNginx(const Answer& answer, const fs::path& dir, std::uint16_t port) {
    // With www as the root, the request path /api/nodes maps straight to this file.
    fs::create_directories(dir / "www" / "api");
    std::ofstream(dir / "www" / "api" / "nodes", std::ios::binary) << answer.Body;
    std::string headers;
    std::istringstream head(answer.Head);
    for (std::string line; std::getline(head, line);) {
        // getline cuts at the line feed and leaves the carriage return, which would otherwise end
        // up inside the header's value.
        if (line.ends_with('\r')) line.pop_back();
        std::size_t colon = line.find(": ");
        // The status line has no ": " and drops out here.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // nginx writes these itself: the length from the file, the type from default_type below.
        // Adding them again would send them twice.
        if (name == "Content-Length" || name == "Content-Type" || name == "Server") continue;
        // Quotes and backslashes get a backslash before them, since the value stands in double
        // quotes in the configuration: a"b becomes a\"b.
        std::string value = std::regex_replace(line.substr(colon + 2), std::regex("[\"\\\\]"), "\\$&");
        headers += "      add_header " + name + " \"" + value + "\";\n";
    }
    const std::string d = dir.string();
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before nginx starts. Every path in it lies under dir, which lets nginx run without
    // rights to the system's folders.
    std::ofstream(dir / "nginx.conf") << "worker_processes " << ServerThreads << ";\n"
                                      << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
                                      << "events { worker_connections 1024; }\n"
                                      << "http {\n  access_log " << d << "/access.log;\n  server_tokens off;\n"
                                      << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
                                      << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
                                      << "  scgi_temp_path " << d << "/scgi;\n"
                                      << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << d << "/www;\n"
                                      << "    location = /api/nodes {\n      default_type application/json;\n"
                                      << headers << "    }\n  }\n}\n";
    // "daemon off" keeps the master process as our own child; otherwise it would detach, and Stop
    // would signal a process that had already gone.
    pid_t nginx = Start({"/usr/sbin/nginx", "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf", "-g", "daemon off;"},
                        d + "/nginx.out");
    // An accepted connection is the sign that nginx is ready; after about 5 seconds without one it
    // is stopped and -1 returned.
    for (int i = 0; i < 200; ++i) {
        int fd = Connect(port);
        if (fd >= 0) {
            ::close(fd);
            return nginx;
        }
        std::this_thread::sleep_for(25ms);
    }
    Stop(nginx);
    return -1;
}

// Binding to port 0 makes the system pick a port, and getsockname reads it back. The configuration
// needs a number in advance, unlike our server, which prints its own.
std::uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Nothing writes to USERON.BBS during this run, so the document fetched at the start remains the
// one to compare.
int CompareRun(const Settings& settings, Served& served) {
    std::optional<Answer> answer = Fetch(served);
    const std::uint16_t nginx_port = FreePort();
    // nginx is not started without an answer to serve, and both failures end in the same branch,
    // which must still stop our server.
    pid_t nginx = answer ? StartNginx(*answer, served.Dir / "nginx", nginx_port) : -1;
    if (nginx < 0) {
        std::fprintf(stderr, "serve_load: %s\n", answer ? "nginx did not start" : "no answer to compare");
        Stop(served.Pid);
        return 1;
    }
    std::vector<WrkFigures> ours, theirs;
    std::string problem;
    // Taking turns spreads a slow spell of the machine over both servers instead of loading it on
    // one.
    for (int round = 0; round < settings.Rounds; ++round) {
        ours.push_back(Wrk(served.Port, served.Token, settings, served.Dir));
        theirs.push_back(Wrk(nginx_port, served.Token, settings, served.Dir));
        for (const WrkFigures* figures : {&ours.back(), &theirs.back()})
            if (problem.empty()) problem = figures->Problem;
    }
    const std::string peak = StatusField(served.Pid, "VmHWM");
    const int exit = Stop(served.Pid);
    Stop(nginx);
    // The pointer to member picks the figure, and each figure's median is found by itself: the
    // three in a column may come from different rounds.
    auto median = [](const std::vector<WrkFigures>& runs, double WrkFigures::*figure) {
        std::vector<double> values;
        for (const WrkFigures& run : runs) values.push_back(run.*figure);
        return Percentile(values, 0.5);
    };
    std::printf("loopback, %zu nodes (%zu bytes a document), wrk: %d connections kept alive on /api/nodes, 4 threads,\n"
                "%d rounds of %.0f s each in turn; nginx with %d workers, its access log on\n\n",
                served.Nodes, answer->Body.size(), settings.Clients, settings.Rounds, settings.Seconds, ServerThreads);
    std::printf("| figure | quillomatic | nginx | quillomatic / nginx |\n| --- | --- | --- | --- |\n");
    struct Row {
        const char* Name;
        double WrkFigures::*Figure;
        const char* Format;
    };
    // Above 1 in the last column favours quillomatic for requests a second, and below 1 for the
    // latencies.
    for (const Row& row : {Row{"requests a second", &WrkFigures::PerSecond, "%.0f"},
                           Row{"latency, median (ms)", &WrkFigures::MedianMs, "%.2f"},
                           Row{"latency, p99 (ms)", &WrkFigures::P99Ms, "%.2f"}}) {
        double q = median(ours, row.Figure), n = median(theirs, row.Figure);
        std::printf("| %s | ", row.Name);
        std::printf(row.Format, q);
        std::printf(" | ");
        std::printf(row.Format, n);
        // A figure of 0 for nginx prints 0.00 as the ratio instead of dividing by it.
        std::printf(" | %.2f |\n", n > 0 ? q / n : 0.0);
    }
    std::printf("| server's peak memory (VmHWM) | %s | | |\n", peak.c_str());
    if (!problem.empty()) std::printf("\nfirst problem: %s\n", problem.c_str());
    // Any problem wrk reported for either server fails the run; of the exit statuses, only our
    // server's counts.
    return problem.empty() && exit == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: serve_load QUILLOMATIC MAKE_DEMO_BBS [--seconds S] [--clients N] [--streams N] "
                     "[--changes-per-second N] [--nodes N] [--compare] [--rounds N]\n");
        return 2;
    }
    settings.Quillomatic = argv[1];
    settings.MakeDemo = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--compare") {
            settings.Compare = true;
            continue;
        }
        // An option that lacks its value at the end is left aside, and the settings so far stand.
        if (i + 1 >= argc) break;
        std::string value = argv[++i];
        if (option == "--seconds") settings.Seconds = std::stod(value);
        else if (option == "--clients") settings.Clients = std::stoi(value);
        else if (option == "--streams") settings.Streams = std::stoi(value);
        else if (option == "--changes-per-second") settings.Changes = std::stoi(value);
        else if (option == "--nodes") settings.Nodes = std::stoi(value);
        else if (option == "--rounds") settings.Rounds = std::stoi(value);
    }

    Served served;
    // The process id keeps runs at the same time out of each other's folders.
    served.Dir = fs::temp_directory_path() / ("quillo-load-" + std::to_string(::getpid()));
    fs::create_directories(served.Dir);
    // Stays 1 when Serve fails, so a server that did not start counts as a failed run.
    int code = 1;
    if (Serve(settings, served)) code = settings.Compare ? CompareRun(settings, served) : CheckedRun(settings, served);
    // By now the run has stopped the servers it started. The logs go with the folder, so what is
    // worth knowing has to be printed before this.
    fs::remove_all(served.Dir);
    return code;
}
