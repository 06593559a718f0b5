// quillomatic --serve: the board over HTTP. Its pages, the API, the
// sign-in and every bound a server facing a hostile network needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbs/board_store.h"
#include "web/board.h"
#include "web/event_hub.h"

namespace quill::web {

// Each bound and what the server does past it.
struct ServerLimits {
    std::size_t HeaderBytes = 8 * 1024;  // request line and headers: 431
    std::size_t BodyBytes = 64 * 1024;   // 413
    std::size_t Connections = 64;        // the next ones are answered 503
    std::size_t EventStreams = 32;       // the next ones are answered 503; apart from the Connections
    // A request must arrive whole, and a response or an event must be
    // taken, within this; an idle connection is closed after it.
    std::chrono::milliseconds Deadline{10000};
    // A wrong token is answered after this on its own connection, which
    // then closes: a guess costs the one who made it, and no one else.
    std::chrono::milliseconds FailedSignIn{1000};
    // Connections waiting so, apart from the Connections; while this many
    // wait, a token is answered 503 unlooked at (a signed-in browser and
    // the public list go on as ever).
    std::size_t SlowedConnections = 256;
    // A comment on each event stream this often: a page that closed is
    // noticed at once, but one whose network went silent only by a write
    // that is not taken; and a proxy keeps a stream open that speaks.
    std::chrono::milliseconds Heartbeat{5000};
};

struct ServerSettings {
    std::string Address = "127.0.0.1";
    std::uint16_t Port = 8437;  // 0: any free port, see Server::Port
    // The node list (its page, /api/nodes and /api/events) without the
    // token; sending and the history need it all the same.
    bool Public = false;
    // Host names it answers for besides its address and localhost: a
    // reverse proxy's, in lower case. A request for any other is refused.
    std::vector<std::string> Names;
    std::string Token;
    // The board's store, through which every server on the board shares
    // its sign-ins; no Path: this server's are its own.
    StoreOptions SessionStore;
    ServerLimits Limits;
    // Gets the log: one line for each request, each with its newline,
    // several lines a call while the server is busy.
    std::function<void(const std::string& lines)> Log;
};

// What the server has done, for tests and the load run.
struct ServerCounts {
    std::uint64_t Requests = 0;
    std::uint64_t FailedSignIns = 0;
    std::uint64_t Refused = 0;      // connections and streams answered 503
    std::uint64_t BadRequests = 0;  // answered 4xx before they were handled
};

class Server {
public:
    Server(Board board, ServerSettings settings);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on threads of its own; why not, in words,
    // when it cannot.
    std::string Start();
    std::uint16_t Port() const;
    // The node list and the streams of /api/events: the watch publishes
    // here, never after the server is gone.
    EventHub& Events();
    ServerCounts Counts() const;

    // What the server's connections share; server.cpp alone knows it.
    struct State;

private:
    std::unique_ptr<State> state_;
};

// Whether the address is one of this machine's loopback addresses, which
// no other machine can reach.
bool IsLoopback(const std::string& address);

}  // namespace quill::web
