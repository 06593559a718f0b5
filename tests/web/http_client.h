// A plain HTTP client over a socket, for the server's tests: what is sent
// is exactly the bytes given, so that malformed requests can be sent too.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace quill::web {

struct HttpAnswer {
    int Status = 0;  // 0: the connection closed without an answer
    std::multimap<std::string, std::string> Headers;  // names in lower case
    std::string Body;
    std::string Header(const std::string& name) const;
};

// A connected socket to 127.0.0.1:port; closed when it goes.
class Connection {
public:
    explicit Connection(std::uint16_t port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool Send(const std::string& bytes);
    // Everything until the peer closes, or the time is up.
    std::string ReadAll(std::chrono::milliseconds most = std::chrono::seconds(15));
    // What arrives until text has been seen, or the time is up.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds most = std::chrono::seconds(15));
    // What came so far and what comes within the time, taken: the next
    // call gives what comes after.
    std::string Take(std::chrono::milliseconds most);
    // Whether the peer closed the connection within the time.
    bool ClosedWithin(std::chrono::milliseconds most);
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string seen_;
};

HttpAnswer ParseAnswer(const std::string& bytes);
// One request on a connection of its own, closed after its answer.
HttpAnswer Exchange(std::uint16_t port, const std::string& request);

// A request as a browser or program sends it: method, target, headers
// ("Name: value\r\n" each), body; Content-Length and Connection: close
// added.
std::string Request(const std::string& method, const std::string& target, const std::string& headers = "",
                    const std::string& body = "");

}  // namespace quill::web
