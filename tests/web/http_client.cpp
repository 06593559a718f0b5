/*
 * Drives one loopback TCP connection by hand and takes the raw answer apart. Received bytes gather
 * in seen_, which ReadSome appends to; ReadUntil leaves them there for later reads, while Take and
 * ReadAll hand them over and empty it. The reading loops fix their deadline once on the steady
 * clock, so a trickle of small arrivals cannot stretch the wait. Exchange strings the pieces
 * together: connect, send, read up to the close, parse.
 */
#include "web/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace quill::web {

std::string HttpAnswer::Header(const std::string& name) const {
    auto found = Headers.find(name);
    return found == Headers.end() ? "" : found->second;
}

Connection::Connection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        // A failed connect shows as -1: the destructor then has nothing to close, and ReadAll,
        // ReadUntil and Take return without reading.
        fd_ = -1;
    }
}

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

bool Connection::Send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a write to a closed peer into a false return instead of a SIGPIPE
        // that would end the test process.
        ssize_t more = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (more <= 0) return false;
        sent += static_cast<std::size_t>(more);
    }
    return true;
}

namespace {
// Reads what is there within the time; false once the peer closed.
bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd wait{fd, POLLIN, 0};
    // True here means not closed, even when nothing came in time; the callers' own look at the
    // clock ends their loops.
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return true;
    char buffer[65536];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}
}  // namespace

std::string Connection::ReadAll(std::chrono::milliseconds most) {
    auto until = std::chrono::steady_clock::now() + most;
    while (fd_ >= 0 && std::chrono::steady_clock::now() < until && ReadSome(fd_, seen_, until)) {
    }
    return std::exchange(seen_, {});
}

std::string Connection::ReadUntil(const std::string& text, std::chrono::milliseconds most) {
    auto until = std::chrono::steady_clock::now() + most;
    while (fd_ >= 0 && seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < until &&
           ReadSome(fd_, seen_, until)) {
    }
    return seen_;
}

std::string Connection::Take(std::chrono::milliseconds most) {
    if (fd_ >= 0 && seen_.empty()) ReadSome(fd_, seen_, std::chrono::steady_clock::now() + most);
    return std::exchange(seen_, {});
}

bool Connection::ClosedWithin(std::chrono::milliseconds most) {
    auto until = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < until)
        if (!ReadSome(fd_, seen_, until)) return true;
    return false;
}

HttpAnswer ParseAnswer(const std::string& bytes) {
    HttpAnswer answer;
    std::size_t end = bytes.find("\r\n\r\n");
    // Without a complete head that starts like HTTP/1.x, Status stays 0, which the tests read as
    // no answer.
    if (end == std::string::npos || !bytes.starts_with("HTTP/1.")) return answer;
    std::istringstream head(bytes.substr(0, end));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 200 OK" the code is the three characters from index 9.
    answer.Status = std::atoi(line.substr(9, 3).c_str());
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        answer.Headers.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    answer.Body = bytes.substr(end + 4);
    return answer;
}

HttpAnswer Exchange(std::uint16_t port, const std::string& request) {
    Connection connection(port);
    if (!connection.Send(request)) return {};
    return ParseAnswer(connection.ReadAll());
}

std::string Request(const std::string& method, const std::string& target, const std::string& headers,
                    const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    // A POST with an empty body still declares its length, as Content-Length: 0.
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "Connection: close\r\n\r\n" + body;
}

}  // namespace quill::web
