#include "web/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>  // asio 1.74 uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/halt.h"
#include "web/auth.h"
#include "web/pages.h"
#include "web/request_text.h"

namespace quill::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

namespace {

// The HTTP threads, each with a loop of its own that its connections
// never leave: the work of a request is small (a document from memory, a
// few files written), so two keep one slow send from holding up the rest,
// and no connection's work needs a lock.
constexpr int Threads = 2;
// How long a refused or closing connection is read from before it is
// closed, so that the peer reads the answer before any reset.
constexpr std::chrono::seconds LingerTime{1};
constexpr std::size_t LingerBytes = 64 * 1024;
constexpr Clock::time_point Never = Clock::time_point::max();

// Sent with every answer: scripts only from this server and none inline,
// nothing from another origin, never inside another site's frame; the
// manifest of the installed page from this server too.
constexpr std::array<std::pair<const char*, const char*>, 7> SecurityHeaders = {{
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
     "manifest-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    // Not no-referrer: under it a browser's form POST says "Origin: null",
    // which the check of the Origin must refuse.
    {"Referrer-Policy", "same-origin"},
    {"Cache-Control", "no-store"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
    {"Server", "quillomatic"},
}};

const std::string& SecurityHeaderLines() {
    static const std::string lines = [] {
        std::string text;
        for (const auto& [name, value] : SecurityHeaders) text.append(name).append(": ").append(value).append("\r\n");
        return text;
    }();
    return lines;
}

// Beast's views as the standard's.
std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

// Who may ask for a route.
enum class Access : std::uint8_t {
    Anyone,
    Reader,  // the token, or anyone with --public
    Sysop,   // the token, always
};

// What a request turns into before it is written.
struct Reply {
    http::status Status = http::status::ok;
    std::string ContentType = "application/json";
    std::string Body;
    std::shared_ptr<const std::string> Shared;  // the body instead, when it is a document of the hub's
    std::vector<std::pair<std::string, std::string>> Headers;
    bool Slowed = false;  // a wrong token: answered late
    bool Close = false;
    bool Stream = false;  // /api/events: the answer is the event stream
};

Reply JsonReply(http::status status, const Json& body) {
    Reply reply;
    reply.Status = status;
    reply.Body = body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    return reply;
}

Reply Problem(http::status status, const std::string& why) { return JsonReply(status, {{"error", why}}); }

Reply Busy(const std::string& why, const char* retry_after) {
    Reply reply = Problem(http::status::service_unavailable, why);
    reply.Headers.push_back({"Retry-After", retry_after});
    reply.Close = true;
    return reply;
}

Reply Redirect(const std::string& to) {
    Reply reply;
    reply.Status = http::status::see_other;
    reply.ContentType = "text/plain; charset=utf-8";
    reply.Headers.push_back({"Location", to});
    return reply;
}

// The request as the routes see it.
struct Call {
    const http::request<http::string_body>& Request;
    bool Sysop = false;  // the token or a signed-in session came with it
};

bool IsJson(std::string_view content_type) {
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return beast::iequals(beast::string_view(type.data(), type.size()), "application/json");
}

// Takes one of most places: false when all are taken.
bool TakePlace(std::atomic<std::size_t>& taken, std::size_t most) {
    std::size_t now = taken.load();
    while (now < most)
        if (taken.compare_exchange_weak(now, now + 1)) return true;
    return false;
}

}  // namespace

struct Server::State {
    State(Board b, ServerSettings s)
        : board(std::move(b)), settings(std::move(s)), hub(settings.Limits.EventStreams), sessions(settings.SessionStore) {}

    Board board;
    ServerSettings settings;
    EventHub hub;
    Sessions sessions;

    // The places a connection holds, each bounded by its limit: a request
    // connection among the Connections; one taken past them while stream
    // places are free, which may only become a stream; one waiting out a
    // wrong token; one being told the server is full.
    std::atomic<std::size_t> requesting{0}, overflowing{0}, slowed{0}, refusing{0};
    std::atomic<std::uint64_t> requests{0}, failed_sign_ins{0}, refused{0}, bad_requests{0};

    // A thread and its loop; its log lines wait here for one write.
    struct Worker {
        net::io_context ioc{1};
        // Its loop runs while it has no connection yet.
        net::executor_work_guard<net::io_context::executor_type> idle{ioc.get_executor()};
        std::string log;
        bool flush_posted = false;
        std::thread thread;
    };
    std::mutex log_mutex;  // one call of settings.Log at a time

    void Log(Worker& worker) {
        worker.log += '\n';
        if (worker.log.size() >= 64 * 1024) return Flush(worker);
        if (worker.flush_posted) return;
        // After what is ready to run: a busy loop writes its lines together.
        worker.flush_posted = true;
        net::post(worker.ioc, [this, &worker] { Flush(worker); });
    }
    void Flush(Worker& worker) {
        worker.flush_posted = false;
        if (worker.log.empty()) return;
        if (settings.Log) {
            std::lock_guard lock(log_mutex);
            settings.Log(worker.log);
        }
        worker.log.clear();
    }

    // Declared after what the connections use, so that the loops and the
    // connections left in them go first.
    std::vector<std::unique_ptr<Worker>> workers;
    std::size_t next_worker = 0;  // the acceptor's thread only
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> accept_pause;

    void Accept();
    void Admit(tcp::socket socket, Worker& worker);

    // A thread's work: whatever a handler lets out is told in one line and
    // the thread goes on; the connection it served is closed with it.
    void Run(Worker& worker) {
        for (;;) {
            try {
                worker.ioc.run();
                return;
            } catch (const std::exception& e) {
                worker.log += std::string("internal error: ") + LogSafe(e.what());
            } catch (...) {
                worker.log += "internal error: an exception of no known type";
            }
            Log(worker);
        }
    }
};

namespace {

using State = Server::State;

const quill::web::Asset* AssetAt(std::string_view path) {
    for (const quill::web::Asset& asset : Assets())
        if (asset.Path == path) return &asset;
    return nullptr;
}

Reply Page(const quill::web::Asset& asset) {
    Reply reply;
    reply.ContentType = std::string(asset.ContentType);
    reply.Body = std::string(asset.Bytes);
    return reply;
}

// Whether wrong tokens already hold every place they may: then a token is
// not looked at, so that the answer tells nothing of it.
bool GuessesFull(const State& state) { return state.slowed.load() >= state.settings.Limits.SlowedConnections; }

Reply TooManyGuesses() { return Busy("too many wrong tokens at once; try again in a moment", "1"); }

Reply Nodes(State& state, const Call&) {
    Reply reply;
    reply.Shared = state.hub.Nodes();
    if (!reply.Shared) return Problem(http::status::service_unavailable, "the board has not been read yet");
    return reply;
}

Reply History(State& state, const Call&) {
    Reply reply;
    try {
        reply.Body = state.board.History();
    } catch (const std::exception& e) {
        return Problem(http::status::service_unavailable, std::string("the history cannot be read: ") + e.what());
    }
    return reply;
}

Reply SendAnswer(const SendResult& result) {
    if (!result.Refused.empty()) return Problem(http::status::unprocessable_entity, result.Refused);
    Json sent = Json::array(), replaced = Json::array(), not_sent = Json::array();
    for (const NodeDelivery& node : result.Nodes) {
        if (node.Sent) sent.push_back(node.Node);
        if (node.Sent && node.Replaced) replaced.push_back(node.Node);
        if (!node.Sent) not_sent.push_back({{"node", node.Node}, {"reason", node.Why.Whole()}});
    }
    return JsonReply(http::status::ok, {{"sent", sent}, {"replaced", replaced}, {"not_sent", not_sent}, {"notes", result.Notes}});
}

Reply Send(State& state, const Call& call) {
    if (!IsJson(View(call.Request[http::field::content_type])))
        return Problem(http::status::unsupported_media_type, "the body must be JSON: {\"nodes\": \"1,3-5\", \"text\": \"...\"}");
    Json body = Json::parse(call.Request.body(), nullptr, false);
    if (!body.is_object() || !body.contains("nodes") || !body["nodes"].is_string() || !body.contains("text") ||
        !body["text"].is_string())
        return Problem(http::status::bad_request, "the body must be {\"nodes\": \"1,3-5\" or \"all\", \"text\": \"...\"}");
    return SendAnswer(state.board.Send(body["nodes"].get<std::string>(), body["text"].get<std::string>()));
}

std::string CookieLine(const Call& call, const std::string& value, std::chrono::seconds age) {
    std::string line = std::string(SessionCookie) + "=" + value +
                       "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(age.count());
    // Behind a TLS proxy the browser must never send it in the clear.
    if (beast::iequals(call.Request["X-Forwarded-Proto"], "https")) line += "; Secure";
    return line;
}

Reply SignIn(State& state, const Call& call) {
    if (GuessesFull(state)) return TooManyGuesses();
    std::optional<std::string> token = FormField(call.Request.body(), "token");
    if (!token || !SameSecret(*token, state.settings.Token)) {
        Reply reply = Redirect("/?signin=token");
        reply.Slowed = true;
        return reply;
    }
    Reply reply = Redirect("/");
    reply.Headers.push_back(
        {"Set-Cookie", CookieLine(call, state.sessions.Open(), std::chrono::duration_cast<std::chrono::seconds>(Sessions::Lifetime))});
    return reply;
}

// Why a sign-in link did not sign in, as the page's ?signin= says it.
constexpr std::pair<SignInCode, const char*> LinkRefusals[] = {
    {SignInCode::Used, "used"},
    {SignInCode::Expired, "expired"},
    {SignInCode::OtherHost, "host"},
    {SignInCode::Unknown, "unknown"},
};
// Longer than any code made: a guess the store need not see.
constexpr std::size_t MostCodeLength = 64;

// A sign-in link: its code signs in once, as the token does. The page is
// answered itself rather than a redirect, so that a link opened from
// another site's page (a mail, a chat) still brings the strict cookie
// along on the page's own requests. A refusal goes to the page, which
// says why and how to get a new link; a code no link has is a guess,
// slowed as a wrong token is.
Reply SignInLink(State& state, const Call& call) {
    if (GuessesFull(state)) {
        Reply reply = Redirect("/?signin=busy");
        reply.Close = true;
        return reply;
    }
    // A look at the link (a preview's HEAD) leaves it for the sysop.
    if (call.Request.method() == http::verb::head) return Redirect("/");
    std::optional<std::string> code = FormField(TargetQuery(View(call.Request.target())), "code");
    SignInCode taken = SignInCode::Unknown;
    if (code && !code->empty() && code->size() <= MostCodeLength && state.board.TakeSignInCode) {
        std::optional<SignInCode> answer = state.board.TakeSignInCode(*code, HostName(View(call.Request[http::field::host])));
        if (!answer) return Redirect("/?signin=unavailable");
        taken = *answer;
    }
    if (taken == SignInCode::Good) {
        Reply reply = Page(*AssetAt("/"));
        reply.Headers.push_back({"Set-Cookie", CookieLine(call, state.sessions.Open(),
                                                          std::chrono::duration_cast<std::chrono::seconds>(Sessions::Lifetime))});
        return reply;
    }
    const char* why = "unknown";
    for (const auto& [of, word] : LinkRefusals)
        if (of == taken) why = word;
    Reply reply = Redirect(std::string("/?signin=") + why);
    reply.Slowed = taken == SignInCode::Unknown;
    return reply;
}

Reply SignOut(State& state, const Call& call) {
    if (std::optional<std::string> value = CookieValue(View(call.Request[http::field::cookie]), SessionCookie))
        state.sessions.Close(*value);
    Reply reply = Redirect("/");
    reply.Headers.push_back({"Set-Cookie", CookieLine(call, "", std::chrono::seconds(0))});
    return reply;
}

struct Route {
    std::string_view Path;
    http::verb Method;  // get serves head too
    Access Need;
    Reply (*Handle)(State&, const Call&);
};

constexpr std::array<Route, 8> Routes = {{
    {"/api/session", http::verb::get, Access::Anyone,
     [](State& state, const Call& call) {
         return JsonReply(http::status::ok, {{"signed_in", call.Sysop}, {"public", state.settings.Public}});
     }},
    {"/api/nodes", http::verb::get, Access::Reader, Nodes},
    {"/api/events", http::verb::get, Access::Reader,
     [](State&, const Call&) {
         Reply reply;
         reply.Stream = true;
         return reply;
     }},
    {"/api/history", http::verb::get, Access::Sysop, History},
    {"/api/send", http::verb::post, Access::Sysop, Send},
    {"/signin", http::verb::post, Access::Anyone, SignIn},
    {"/signin", http::verb::get, Access::Anyone, SignInLink},
    {"/signout", http::verb::post, Access::Anyone, SignOut},
}};

// What the request may do, and the refusal when it may not.
struct Credentials {
    bool Sysop = false;
    std::optional<Reply> Refusal;
};

Credentials Check(State& state, const http::request<http::string_body>& request) {
    const bool changes = request.method() != http::verb::get && request.method() != http::verb::head;
    const auto origin = request.find(http::field::origin);
    const bool same_origin = origin != request.end() && SameOrigin(View(origin->value()), View(request[http::field::host]));
    if (changes && origin != request.end() && !same_origin)
        return {false, Problem(http::status::forbidden, "a request from another site is refused")};
    if (auto authorization = request.find(http::field::authorization); authorization != request.end()) {
        if (GuessesFull(state)) return {false, TooManyGuesses()};
        std::optional<std::string> token = BearerToken(View(authorization->value()));
        if (token && SameSecret(*token, state.settings.Token)) return {true, std::nullopt};
        Reply wrong = Problem(http::status::unauthorized, "wrong token");
        wrong.Slowed = true;
        return {false, wrong};
    }
    std::optional<std::string> session = CookieValue(View(request[http::field::cookie]), SessionCookie);
    if (!session || !state.sessions.Valid(*session)) return {false, std::nullopt};
    // A browser sends the cookie whoever made the page: a change needs
    // the page to be this server's own.
    if (changes && !same_origin)
        return {false, Problem(http::status::forbidden, "a change by cookie needs the Origin of this site")};
    return {true, std::nullopt};
}

Reply Answer(State& state, const http::request<http::string_body>& request) {
    if (!HostAllowed(View(request[http::field::host]), state.settings.Address, state.settings.Names))
        return Problem(http::status::misdirected_request,
                       "this server does not answer for that Host name; its sysop may add it with --server-name");
    std::string_view path = TargetPath(View(request.target()));
    if (path.empty()) return Problem(http::status::bad_request, "the target must be a path");
    const http::verb method = request.method() == http::verb::head ? http::verb::get : request.method();

    const quill::web::Asset* asset = AssetAt(path);
    // A path may have a route for each method; Allow names them all.
    const Route* route = nullptr;
    std::string allow = asset != nullptr ? "GET, HEAD" : "";
    for (const Route& candidate : Routes) {
        if (candidate.Path != path) continue;
        if (candidate.Method == method) route = &candidate;
        allow += std::string(allow.empty() ? "" : ", ") + (candidate.Method == http::verb::get ? "GET, HEAD" : "POST");
    }
    if (allow.empty()) return Problem(http::status::not_found, "no such page");
    if (route == nullptr && !(asset != nullptr && method == http::verb::get)) {
        Reply reply = Problem(http::status::method_not_allowed, "not with this method");
        reply.Headers.push_back({"Allow", allow});
        return reply;
    }

    Credentials credentials = Check(state, request);
    if (credentials.Refusal) return *credentials.Refusal;
    Call call{request, credentials.Sysop};
    if (asset != nullptr) return Page(*asset);
    const bool allowed_in = route->Need == Access::Anyone || call.Sysop || (route->Need == Access::Reader && state.settings.Public);
    if (!allowed_in) {
        Reply reply = Problem(http::status::unauthorized, "sign in, or send the token as Authorization: Bearer");
        reply.Headers.push_back({"WWW-Authenticate", "Bearer"});
        return reply;
    }
    return route->Handle(state, call);
}

// The answer, or a 500 when the handler threw, whatever it threw; fault
// says what for the log, never for the client.
Reply Guarded(State& state, const http::request<http::string_body>& request, std::string& fault) {
    try {
        return Answer(state, request);
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (const RunHalted& halted) {
        fault = halted.Report.empty() ? "halted with code " + std::to_string(halted.Code) : halted.Report.front();
    } catch (...) {
        fault = "an exception of no known type";
    }
    return Problem(http::status::internal_server_error, "the server could not answer; its log says why");
}

// The status line and the headers of an answer; Content-Length when the
// length is known.
void AppendHead(std::string& head, unsigned version, http::status status, std::string_view type,
                const std::vector<std::pair<std::string, std::string>>& headers, std::optional<std::size_t> length,
                bool keep, bool asked_to_keep) {
    head.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(static_cast<unsigned>(status)));
    head.append(" ").append(View(http::obsolete_reason(status))).append("\r\n");
    head.append(SecurityHeaderLines());
    head.append("Content-Type: ").append(type).append("\r\n");
    for (const auto& [name, value] : headers) head.append(name).append(": ").append(value).append("\r\n");
    if (length) head.append("Content-Length: ").append(std::to_string(*length)).append("\r\n");
    if (!keep) head.append("Connection: close\r\n");
    else if (version == 10 && asked_to_keep) head.append("Connection: keep-alive\r\n");
    head.append("\r\n");
}

bool IsParseError(const beast::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_target).category();
}

std::string Peer(const tcp::socket& socket) {
    beast::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return "-";
    return peer.address().to_string() + ":" + std::to_string(peer.port());
}

// The place a connection holds (see State).
enum class Place : std::uint8_t { None, Requesting, Overflowing, Stream, Slowed, Refusing };

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, State& state, State::Worker& worker, Place place)
        : state_(state),
          worker_(worker),
          socket_(std::move(socket)),
          place_(place),
          buffer_(state.settings.Limits.HeaderBytes + state.settings.Limits.BodyBytes),
          timer_(worker.ioc) {
        peer_ = Peer(socket_);
        // An answer's last part goes out at once, not after the peer's
        // acknowledgement of the rest, which may wait 40 ms.
        beast::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
    }
    ~Session() { Leave(); }

    void Begin() {
        if (place_ != Place::Refusing) return Read();
        // Past every limit: answered 503 at once, its request unread.
        ++state_.refused;
        worker_.log.append(peer_).append(" \"-\" 503 connections full");
        state_.Log(worker_);
        static constexpr std::string_view Full =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 25\r\n"
            "Retry-After: 1\r\nConnection: close\r\n\r\ntoo many connections; wait";
        Due(Clock::now() + LingerTime);
        net::async_write(socket_, net::buffer(Full), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->End();
            self->Linger();
        });
    }

private:
    // ---- time: one timer a connection, woken by the sooner of its
    // deadline, past which it is closed, and the next thing it has to do.

    enum class Next : std::uint8_t { Nothing, Answer, Beat };

    void Due(Clock::time_point deadline) {
        deadline_ = deadline;
        Rearm();
    }
    void Then(Next what, Clock::time_point at) {
        next_ = what;
        next_at_ = at;
        Rearm();
    }
    void Rearm() {
        Clock::time_point at = next_ == Next::Nothing ? deadline_ : std::min(deadline_, next_at_);
        // A later time needs no new wait: the one set wakes, finds it
        // early and waits again.
        if (at == Never || ended_ || (timing_ && armed_ <= at)) return;
        armed_ = at;
        timing_ = true;
        timer_.expires_at(at);
        timer_.async_wait([self = shared_from_this(), at](beast::error_code ec) {
            if (ec || self->armed_ != at) return;  // a sooner wait took its place
            self->timing_ = false;
            self->Tick();
        });
    }
    void Tick() {
        if (ended_) return;
        const Clock::time_point now = Clock::now();
        if (now >= deadline_) return End();
        if (next_ != Next::Nothing && now >= next_at_) {
            const Next what = next_;
            next_ = Next::Nothing;
            if (what == Next::Answer) Write(std::move(*slowed_reply_));
            else Beat();
        }
        Rearm();
    }

    // ---- places

    void Leave() {
        switch (place_) {
            case Place::Requesting: --state_.requesting; break;
            case Place::Overflowing: --state_.overflowing; break;
            case Place::Slowed: --state_.slowed; break;
            case Place::Refusing: --state_.refusing; break;
            case Place::Stream: state_.hub.Close(events_); break;
            case Place::None: break;
        }
        place_ = Place::None;
    }
    void Become(Place place) {
        Leave();
        place_ = place;
    }

    // ---- requests

    void Read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_.settings.Limits.HeaderBytes));
        parser_->body_limit(state_.settings.Limits.BodyBytes);
        Due(Clock::now() + state_.settings.Limits.Deadline);
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->Received(ec); });
    }

    void Received(beast::error_code ec) {
        if (ended_) return;
        if (ec == http::error::header_limit || ec == net::error::no_buffer_space || ec == http::error::buffer_overflow)
            return Refuse(http::status::request_header_fields_too_large, "the request line and headers are too long");
        if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large, "the body is too long");
        if (ec && IsParseError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return Refuse(http::status::bad_request, "not a request: " + ec.message());
        if (ec) return End();  // closed, timed out or reset: nobody to answer
        ++state_.requests;
        request_ = parser_->release();
        started_ = Clock::now();
        Reply reply = Guarded(state_, request_, fault_);
        if (reply.Stream) return OpenStream();
        if (reply.Slowed) return Slow(std::move(reply));
        // Taken past the Connections: a request other than a stream's
        // needs one of theirs to have come free since.
        if (place_ == Place::Overflowing) {
            if (!TakePlace(state_.requesting, state_.settings.Limits.Connections)) {
                ++state_.refused;
                return Write(Busy("too many connections; wait", "1"));
            }
            --state_.overflowing;
            place_ = Place::Requesting;
        }
        Write(std::move(reply));
    }

    // A request that cannot be read on: answered, then closed.
    void Refuse(http::status status, const std::string& why) {
        ++state_.bad_requests;
        request_ = {};
        request_.target("-");
        started_ = Clock::now();
        Reply reply = Problem(status, why);
        reply.Close = true;
        Write(std::move(reply));
    }

    // A wrong token: answered after the delay on this connection alone,
    // which gives its request place back meanwhile and is closed after;
    // read meanwhile, so that a peer that goes away frees it at once.
    void Slow(Reply reply) {
        ++state_.failed_sign_ins;
        Become(Place::Slowed);
        ++state_.slowed;
        reply.Close = true;
        slowed_reply_ = std::move(reply);
        buffer_.clear();
        buffer_.shrink_to_fit();
        Due(Never);
        Then(Next::Answer, Clock::now() + state_.settings.Limits.FailedSignIn);
        Drain();
    }

    void LogLine(unsigned status, std::size_t bytes) {
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1fms", took);
        std::string& line = worker_.log;
        line.append(peer_).append(" \"");
        line.append(request_.method_string().empty() ? "-" : LogSafe(View(request_.method_string())));
        line.append(" ").append(LoggedTarget(View(request_.target()))).append("\" ");
        line.append(std::to_string(status)).append(" ").append(std::to_string(bytes)).append(" ").append(ms);
        if (!fault_.empty()) line.append(" internal error: ").append(LogSafe(fault_));
        fault_.clear();
        state_.Log(worker_);
    }

    void Write(Reply reply) {
        const bool keep = !reply.Close && request_.keep_alive();
        body_ = std::move(reply.Body);
        shared_body_ = std::move(reply.Shared);
        const std::string& body = shared_body_ ? *shared_body_ : body_;
        head_.clear();
        AppendHead(head_, request_.version() ? request_.version() : 11, reply.Status, reply.ContentType, reply.Headers,
                   body.size(), keep, request_.keep_alive());
        LogLine(static_cast<unsigned>(reply.Status), body.size());
        const bool head_only = request_.method() == http::verb::head;
        const std::array<net::const_buffer, 2> buffers = {net::buffer(head_),
                                                          head_only ? net::const_buffer() : net::buffer(body)};
        Due(Clock::now() + state_.settings.Limits.Deadline);
        net::async_write(socket_, buffers, [self = shared_from_this(), keep](beast::error_code ec, std::size_t) {
            self->shared_body_.reset();
            if (ec || self->ended_) return self->End();
            if (keep) return self->Read();
            self->Linger();
        });
    }

    // Shuts the sending side and reads what the peer still sends for a
    // while, so that it reads the answer before the close resets the
    // connection.
    void Linger() {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return End();
        Due(Clock::now() + LingerTime);
        Drain();
    }

    // Reads and drops what comes until the peer closes, which ends the
    // connection there and then.
    void Drain() {
        if (draining_) return;
        draining_ = true;
        socket_.async_read_some(net::buffer(drain_), [self = shared_from_this()](beast::error_code ec, std::size_t got) {
            self->draining_ = false;
            self->drained_ += got;
            if (ec || self->ended_ || self->drained_ > LingerBytes) return self->End();
            self->Drain();
        });
    }

    // ---- /api/events

    void OpenStream() {
        if (request_.method() == http::verb::head) {
            Reply reply;
            reply.ContentType = "text/event-stream";
            return Write(std::move(reply));
        }
        std::weak_ptr<Session> weak = weak_from_this();
        net::io_context& ioc = worker_.ioc;
        events_ = state_.hub.Open([weak, &ioc] {
            net::post(ioc, [weak] {
                if (auto self = weak.lock()) self->Flush();
            });
        });
        if (!events_) {
            ++state_.refused;
            return Write(Busy("too many event streams", "5"));
        }
        // Bounded by the streams' limit instead, so that the pages
        // following the board leave the connections to requests.
        Become(Place::Stream);
        LogLine(200, 0);
        head_.clear();
        AppendHead(head_, request_.version(), http::status::ok, "text/event-stream",
                   {{"X-Accel-Buffering", "no"}},  // a proxy passes each event on at once
                   std::nullopt, false, false);
        head_ += "retry: 1000\n\n";
        buffer_.clear();
        buffer_.shrink_to_fit();
        Due(Never);
        Then(Next::Beat, Clock::now() + state_.settings.Limits.Heartbeat);
        Drain();
        Flush();
    }

    void Beat() {
        head_ += ":\n\n";
        Flush();
        Then(Next::Beat, Clock::now() + state_.settings.Limits.Heartbeat);
    }

    // Writes what waits, one write at a time: until it is taken nothing
    // more is taken from the hub, which bounds what waits for a stream.
    void Flush() {
        if (ended_ || writing_) return;
        sending_ = events_->Take();
        if (sending_.empty() && head_.empty()) return;
        std::swap(sending_head_, head_);
        head_.clear();
        std::vector<net::const_buffer> buffers;
        buffers.reserve(sending_.size() + 1);
        if (!sending_head_.empty()) buffers.push_back(net::buffer(sending_head_));
        for (const EventHub::Frame& frame : sending_) buffers.push_back(net::buffer(*frame));
        writing_ = true;
        Due(Clock::now() + state_.settings.Limits.Deadline);
        net::async_write(socket_, buffers, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            self->sending_.clear();
            if (ec || self->ended_) return self->End();
            self->Due(Never);
            self->Flush();
        });
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        Leave();
        timer_.cancel();
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    State& state_;
    State::Worker& worker_;
    tcp::socket socket_;
    Place place_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    Clock::time_point started_;
    std::string peer_;
    std::string fault_;  // why the request's handler threw
    // What is being written: the head, and the body as its own or the hub's.
    std::string head_, body_;
    std::shared_ptr<const std::string> shared_body_;
    std::optional<Reply> slowed_reply_;

    net::steady_timer timer_;
    Clock::time_point deadline_ = Never, next_at_ = Never, armed_ = Never;
    Next next_ = Next::Nothing;
    bool timing_ = false;

    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
    bool draining_ = false;

    // The event stream, once the request is for one.
    std::shared_ptr<EventHub::Stream> events_;
    std::vector<EventHub::Frame> sending_;
    std::string sending_head_;  // the head and heartbeats before them
    bool writing_ = false, ended_ = false;
};

}  // namespace

void Server::State::Accept() {
    Worker& worker = *workers[next_worker];
    next_worker = (next_worker + 1) % workers.size();
    acceptor->async_accept(worker.ioc, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            Admit(std::move(socket), worker);
            return Accept();
        }
        // Out of descriptors, most likely: wait for some to come back
        // rather than spin on the error.
        accept_pause->expires_after(std::chrono::milliseconds(100));
        accept_pause->async_wait([this](beast::error_code) { Accept(); });
    });
}

void Server::State::Admit(tcp::socket socket, Worker& worker) {
    const ServerLimits& limits = settings.Limits;
    Place place = Place::None;
    // A connection past the Connections may still be a stream; past that,
    // a busy server tells why up to as many again, and past that the
    // connection is only closed.
    if (TakePlace(requesting, limits.Connections)) place = Place::Requesting;
    else if (TakePlace(overflowing, limits.EventStreams)) place = Place::Overflowing;
    else if (TakePlace(refusing, limits.Connections)) place = Place::Refusing;
    if (place == Place::None) {
        ++refused;
        return;
    }
    net::post(worker.ioc, [this, &worker, place, socket = std::move(socket)]() mutable {
        std::make_shared<Session>(std::move(socket), *this, worker, place)->Begin();
    });
}

Server::Server(Board board, ServerSettings settings) : state_(std::make_unique<State>(std::move(board), std::move(settings))) {
    for (int i = 0; i < Threads; ++i) state_->workers.push_back(std::make_unique<State::Worker>());
}

Server::~Server() {
    for (auto& worker : state_->workers) worker->ioc.stop();
    for (auto& worker : state_->workers)
        if (worker->thread.joinable()) worker->thread.join();
    for (auto& worker : state_->workers) state_->Flush(*worker);
}

std::string Server::Start() {
    State& state = *state_;
    beast::error_code ec;
    net::ip::address address = net::ip::make_address(state.settings.Address, ec);
    if (ec) return "'" + state.settings.Address + "' is not an IP address";
    tcp::endpoint endpoint(address, state.settings.Port);
    tcp::acceptor acceptor(state.workers.front()->ioc);
    if (acceptor.open(endpoint.protocol(), ec) || acceptor.set_option(net::socket_base::reuse_address(true), ec) ||
        acceptor.bind(endpoint, ec) || acceptor.listen(net::socket_base::max_listen_connections, ec))
        return "cannot listen on " + state.settings.Address + " port " + std::to_string(state.settings.Port) + ": " +
               ec.message();
    state.acceptor.emplace(std::move(acceptor));
    state.accept_pause.emplace(state.workers.front()->ioc);
    state.Accept();
    for (auto& worker : state.workers) worker->thread = std::thread([&state, &worker = *worker] { state.Run(worker); });
    return {};
}

std::uint16_t Server::Port() const {
    beast::error_code ec;
    return state_->acceptor ? state_->acceptor->local_endpoint(ec).port() : 0;
}

EventHub& Server::Events() { return state_->hub; }

ServerCounts Server::Counts() const {
    return {state_->requests.load(), state_->failed_sign_ins.load(), state_->refused.load(), state_->bad_requests.load()};
}

bool IsLoopback(const std::string& address) {
    beast::error_code ec;
    net::ip::address parsed = net::ip::make_address(address, ec);
    if (ec) return false;
    if (parsed.is_v6() && parsed.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, parsed.to_v6()).is_loopback();
    return parsed.is_loopback();
}

}  // namespace quill::web
