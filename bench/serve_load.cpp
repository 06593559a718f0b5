// The load run of --serve (scripts/load-serve): the real program on a demo
// BBS whose USERON.BBS changes 100 times a second, 64 clients asking for
// /api/nodes over kept-alive connections and 32 event streams, all on
// loopback for a bounded time. Every answer and every event is checked
// whole; the figures are the latencies, the server's peak memory and the
// counts. Exits 1 when any answer was wrong or missing.
//
// Usage: serve_load QUILLOMATIC MAKE_DEMO_BBS [--seconds S] [--clients N]
//        [--streams N] [--changes-per-second N]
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
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bbs_files.h"
#include "bbs/node_record.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Starts the program under test on a demo board in a temporary directory, loads it over loopback
// sockets from many threads, and reduces what they saw to a Markdown table and an exit code. Main
// sets up the environment before it forks the server, then takes the port from the server's log
// and the bearer token from its state directory. Stream and Client threads each fill a result of
// their own while main rewrites one node record on a fixed schedule. The results are read only
// after the threads are joined, so no lock guards them.
struct Settings {
    std::string Quillomatic, MakeDemo;
    double Seconds = 10;
    int Clients = 64, Streams = 32, Changes = 100;
};

// Returns what the command writes to its standard output, read in blocks until end of file. A pipe
// that could not be opened gives an empty string.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t got; pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pipe) ::pclose(pipe);
    return out;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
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
    // Without this, Nagle's algorithm could hold back a small request and the delay would count as
    // server latency.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    // One send may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; a SIGPIPE would
        // end the whole load run.
        ssize_t more = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (more <= 0) return false;
        sent += static_cast<std::size_t>(more);
    }
    return true;
}

// Reads into buffer until it holds want bytes or the deadline passes.
bool ReadTo(int fd, std::string& buffer, std::size_t want, Clock::time_point until) {
    char chunk[65536];
    while (buffer.size() < want) {
        // The time left is worked out anew for each wait, so a peer that trickles bytes cannot
        // stretch the deadline. Less than a whole millisecond left counts as none.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
        // One recv may bring more than was wanted; the surplus stays in the buffer for the caller.
        // What came before a timeout or a close stays there too.
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// The node document is whole and right: every node of the board, in order.
bool RightDocument(const std::string& text, std::size_t nodes) {
    // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
    // object and so fails the next test.
    Json document = Json::parse(text, nullptr, false);
    if (!document.is_object() || !document["nodes"].is_array() || document["nodes"].size() != nodes) return false;
    // Nodes are numbered from 1 and the array from 0: element 0 must say node 1, element 4 node 5.
    for (std::size_t i = 0; i < nodes; ++i)
        if (document["nodes"][i]["node"] != i + 1 || !document["nodes"][i]["name"].is_string()) return false;
    return true;
}

// What one Client thread found. The thread has it to itself until main joins the thread.
struct ClientResult {
    std::vector<double> Latencies;  // ms
    int Wrong = 0;
    std::string FirstProblem;
};

// Sends one request at a time on a kept-alive connection and reads the whole answer before the
// next. After a failed send or an answer cut short the connection is closed, and the next round
// opens a new one. The end time is checked only between requests, so a request under way is still
// finished or times out.
void Client(std::uint16_t port, const std::string& token, std::size_t nodes, Clock::time_point end, ClientResult& result) {
    const std::string request = "GET /api/nodes HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    // Every problem is counted, but only the first is kept in words, as later ones often follow
    // from it.
    auto wrong = [&](const std::string& why) {
        if (result.Wrong++ == 0) result.FirstProblem = why;
    };
    int fd = -1;
    std::string buffer;
    while (Clock::now() < end) {
        if (fd < 0 && (fd = Connect(port)) < 0) {
            wrong("cannot connect");
            // The pause keeps a refused connection from turning this loop into a busy spin.
            std::this_thread::sleep_for(10ms);
            continue;
        }
        auto start = Clock::now();
        if (!SendAll(fd, request)) {
            wrong("cannot send");
            ::close(fd);
            fd = -1;
            continue;
        }
        // Head and body share this one deadline, ten seconds from the moment before the send.
        const auto until = start + 10s;
        std::size_t head_end;
        // Asking for one byte more than the buffer holds means waiting for whatever comes next.
        // When that fails, head_end is still npos, which the test below relies on.
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!ReadTo(fd, buffer, buffer.size() + 1, until)) break;
        std::size_t length_at = buffer.find("Content-Length: ");
        // A length found beyond the end of the head would be text of the body, not a header.
        if (head_end == std::string::npos || length_at == std::string::npos || length_at > head_end) {
            wrong("no whole head: " + buffer.substr(0, 80));
            ::close(fd);
            fd = -1;
            buffer.clear();
            continue;
        }
        // The header's name, colon and blank are 16 characters; stoul stops at the carriage return
        // after the digits.
        std::size_t length = std::stoul(buffer.substr(length_at + 16));
        // The blank line that ends the head is 4 bytes. With head_end at 120 and a length of 500,
        // the answer is whole at 624 bytes.
        if (!ReadTo(fd, buffer, head_end + 4 + length, until)) {
            wrong("body cut short");
            ::close(fd);
            fd = -1;
            buffer.clear();
            continue;
        }
        // The time is taken before the answer is parsed, so the checking does not count as
        // latency. A whole answer is timed even if its content then proves wrong.
        result.Latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!buffer.starts_with("HTTP/1.1 200 ")) wrong("status: " + buffer.substr(0, 40));
        else if (!RightDocument(buffer.substr(head_end + 4, length), nodes)) wrong("wrong document");
        // Only this answer is removed, so that the next one starts at the front of the buffer,
        // where the status check looks.
        buffer.erase(0, head_end + 4 + length);
    }
    if (fd >= 0) ::close(fd);
}

struct StreamResult {
    int Events = 0;
    int Wrong = 0;
    std::string Last;  // the last event's data
    std::string FirstProblem;
};

// Opens one event stream and cuts it into frames until the end time, counting the right ones and
// keeping the last. A refused stream ends the thread early with one problem counted.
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
        // The result is not needed: the loop looks at the buffer and the clock again either way.
        // Waits of at most 200 ms, cut to the end time, keep the thread from outstaying it.
        ReadTo(fd, buffer, buffer.size() + 1, std::min(end, Clock::now() + 200ms));
        if (!head) {
            std::size_t at = buffer.find("\r\n\r\n");
            if (at == std::string::npos) continue;
            if (!buffer.starts_with("HTTP/1.1 200 ")) {
                result.Wrong++;
                result.FirstProblem = buffer.substr(0, 40);
                break;
            }
            head = true;
            buffer.erase(0, at + 4);
        }
        // A blank line ends a frame. The erase stands in the loop's step so that a frame passed
        // over by continue is removed as well; otherwise the same frame would be found forever.
        for (std::size_t at; (at = buffer.find("\n\n")) != std::string::npos; buffer.erase(0, at + 2)) {
            std::string frame = buffer.substr(0, at);
            if (!frame.starts_with("data: ")) continue;  // the retry line, heartbeats
            std::string data = frame.substr(6);
            Json event = Json::parse(data, nullptr, false);
            // The event carries the node document in the same object as its event name, so the
            // check for /api/nodes serves here too.
            if (!event.is_object() || event["event"] != "nodes" || !RightDocument(data, nodes)) {
                if (result.Wrong++ == 0) result.FirstProblem = "wrong event: " + data.substr(0, 80);
                continue;
            }
            result.Events++;
            result.Last = data;
        }
    }
    ::close(fd);
}

double Percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Returns the rest of the line after the colon, leading blanks included, which main skips when it
// prints. A field that is not found gives a question mark.
std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (argc < 3) {
        std::fprintf(stderr, "usage: serve_load QUILLOMATIC MAKE_DEMO_BBS [--seconds S] [--clients N] [--streams N] [--changes-per-second N]\n");
        return 2;
    }
    settings.Quillomatic = argv[1];
    settings.MakeDemo = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--seconds") settings.Seconds = std::stod(argv[i + 1]);
        else if (option == "--clients") settings.Clients = std::stoi(argv[i + 1]);
        else if (option == "--streams") settings.Streams = std::stoi(argv[i + 1]);
        else if (option == "--changes-per-second") settings.Changes = std::stoi(argv[i + 1]);
    }

    namespace fs = std::filesystem;
    // The process id in the name keeps runs at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("quillo-load-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string env = Run("'" + settings.MakeDemo + "' --env '" + (dir / "bbs").string() + "'");
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);) {
        // Only the first equals sign divides name from value, so a value may hold more of them.
        // The server inherits these variables through the fork.
        std::size_t eq = line.find('=');
        if (eq != std::string::npos) ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
    }
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    const std::string useron = (dir / "bbs" / "ra" / "useron.bbs").string();
    // The number of nodes comes from the file itself, and both kinds of thread hold each document
    // against it.
    const std::size_t nodes = fs::file_size(useron) / quill::NodeRecordSize;

    const std::string log = (dir / "serve.log").string();
    // The fork comes before any thread is started, so the child copies a process with a single
    // thread.
    pid_t server = ::fork();
    if (server == 0) {
        // The descriptor itself closes on exec, but the copy dup2 makes on the standard error does
        // not, so the server keeps just that one.
        int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, STDERR_FILENO);
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::execl(settings.Quillomatic.c_str(), settings.Quillomatic.c_str(), "--serve=127.0.0.1:0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::uint16_t port = 0;
    // Up to 200 looks 25 ms apart give the server about 5 seconds to start. Port 0 on its command
    // line lets the system choose a free port, so the real one must be read from the log.
    for (int i = 0; i < 200 && port == 0; ++i) {
        std::this_thread::sleep_for(25ms);
        std::ifstream in(log);
        std::string first;
        std::getline(in, first);
        std::smatch found;
        // The slash after the digits must be there too, so a line caught half written cannot yield
        // a port cut short.
        if (std::regex_search(first, found, std::regex("127\\.0\\.0\\.1:(\\d+)/"))) port = static_cast<std::uint16_t>(std::stoi(found[1]));
    }
    if (port == 0) {
        std::fprintf(stderr, "serve_load: the server did not start\n");
        ::kill(server, SIGTERM);
        return 1;
    }
    std::string token;
    std::getline(std::ifstream(dir / "state" / "quillomatic" / "token"), token);

    // The streams open first and run on a little past the writes, to see
    // the last of them.
    const auto start = Clock::now() + 300ms;
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.Seconds));
    // Both vectors get their full size before a thread starts, as the threads hold references to
    // the elements and a reallocation would leave those dangling.
    std::vector<StreamResult> streams(static_cast<std::size_t>(settings.Streams));
    std::vector<ClientResult> clients(static_cast<std::size_t>(settings.Clients));
    std::vector<std::thread> threads;
    for (StreamResult& stream : streams) threads.emplace_back(Stream, port, token, nodes, end + 1500ms, std::ref(stream));
    std::this_thread::sleep_until(start);
    for (ClientResult& client : clients) threads.emplace_back(Client, port, token, nodes, end, std::ref(client));

    // The BBS at work: node 3's record rewritten in place, the changes
    // spread evenly over each second.
    int changes = 0;
    std::string last_name;
    const auto step = std::chrono::duration_cast<Clock::duration>(1s) / settings.Changes;
    // Each write is due at a fixed time counted from the start, so a late one does not push back
    // the rest. At 100 changes a second the step is 10 ms, and 10 seconds make 1000 writes.
    for (auto next = start; next < end; next += step) {
        std::this_thread::sleep_until(next);
        last_name = "Load Caller " + std::to_string(++changes);
        quill::NodeRecord record;
        record.Name = quill::Text(last_name);
        record.Location = "Loopback";
        record.Baud = 9600;
        record.Status = static_cast<std::uint8_t>(changes % 5);
        quill::WriteRecordInPlace(useron, 3, record);
    }
    // Taken before the joins, so the extra time the streams run does not lower the requests per
    // second.
    const auto writes_done = Clock::now();
    for (std::thread& thread : threads) thread.join();

    // Read while the server still runs: once it has exited, its memory figures are gone from
    // /proc.
    const std::string peak = StatusField(server, "VmHWM"), resident = StatusField(server, "VmRSS");
    ::kill(server, SIGTERM);
    int status = 0;
    ::waitpid(server, &status, 0);

    std::vector<double> latencies;
    int wrong = 0;
    std::string problem;
    for (ClientResult& client : clients) {
        latencies.insert(latencies.end(), client.Latencies.begin(), client.Latencies.end());
        wrong += client.Wrong;
        if (problem.empty()) problem = client.FirstProblem;
    }
    // The minimum starts from a real stream's count, since starting from 0 it could never rise
    // above 0.
    int fewest_events = streams.empty() ? 0 : streams.front().Events, most_events = 0, stale = 0;
    for (StreamResult& stream : streams) {
        wrong += stream.Wrong;
        if (problem.empty()) problem = stream.FirstProblem;
        fewest_events = std::min(fewest_events, stream.Events);
        most_events = std::max(most_events, stream.Events);
        // The quotes make the name match whole: without them "Load Caller 10" would also be found
        // in "Load Caller 100".
        if (stream.Last.find("\"" + last_name + "\"") == std::string::npos) ++stale;
    }
    const double seconds = std::chrono::duration<double>(writes_done - start).count();
    const double requests = static_cast<double>(latencies.size());
    std::printf("loopback, %d clients on /api/nodes (kept alive, bearer token) and %d event streams, %.1f s,\n"
                "USERON.BBS rewritten %d times (%d a second)\n\n",
                settings.Clients, settings.Streams, seconds, changes, settings.Changes);
    std::printf("| figure | value |\n| --- | --- |\n");
    std::printf("| requests answered | %.0f (%.0f a second) |\n", requests, requests / seconds);
    std::printf("| latency, median | %.2f ms |\n", Percentile(latencies, 0.5));
    std::printf("| latency, p99 | %.2f ms |\n", Percentile(latencies, 0.99));
    std::printf("| latency, most | %.2f ms |\n", latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    std::printf("| events a stream received | %d to %d |\n", fewest_events, most_events);
    std::printf("| streams whose last event is the last change | %d of %d |\n", settings.Streams - stale, settings.Streams);
    std::printf("| wrong or missing answers and events | %d |\n", wrong);
    std::printf("| server's peak memory (VmHWM) | %s |\n", peak.c_str() + peak.find_first_not_of(" \t"));
    std::printf("| server's memory at the end (VmRSS) | %s |\n", resident.c_str() + resident.find_first_not_of(" \t"));
    // A server ended by a signal is shown as a shell would show it: 128 plus the signal, so 143
    // for SIGTERM itself.
    std::printf("| server's exit after SIGTERM | %d |\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (!problem.empty()) std::printf("\nfirst problem: %s\n", problem.c_str());
    fs::remove_all(dir);
    // The server must also end by itself with 0 on SIGTERM, and at least one request must have
    // been answered, so a run that measured nothing does not pass.
    const bool good = wrong == 0 && stale == 0 && !latencies.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return good ? 0 : 1;
}
