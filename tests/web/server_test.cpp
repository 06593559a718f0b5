// The server over real sockets on loopback: who may do what, the refusals
// of other sites, the bounds, and requests that are no requests at all.
#include "web/server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/halt.h"
#include "web/http_client.h"

namespace quill::web {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string Token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// A node name that is markup. The event test compares it byte for byte, so the stream must carry
// it unchanged inside the JSON.
const std::string Hostile = "<img src=x onerror=alert(1)>";

// The node list as the program publishes it: the document, and the same
// as the stream's first event.
const std::string Document = "{\n  \"nodes\": [{\"node\": 1, \"name\": \"" + Hostile + "\", \"online\": true}]\n}\n";
const std::string DocumentEvent = R"({"event":"nodes","nodes":[{"node":1,"name":")" + Hostile + R"(","online":true}]})";

// A board of two nodes that remembers what it was asked to send, and
// whose store has sign-in links: "fresh" for 127.0.0.1 (once), "old"
// expired, and "down" while the store cannot tell.
struct FakeBoard {
    // Guards the three fields below: the server calls the board while the test's thread waits for
    // the answer, so the calls come from another thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sends;
    std::vector<std::string> codes_asked;
    bool fresh_used = false;

    // The functions capture this, so the FakeBoard must outlive the server that holds them;
    // ServerTest declares board before server for that.
    Board Seam() {
        return {
            [] { return std::string(R"({"messages":[]})"); },
            [this](const std::string& nodes, const std::string& text) {
                std::lock_guard lock(mutex);
                // Noted before the outcome is chosen, so refused and throwing sends count in sends
                // too.
                sends.emplace_back(nodes, text);
                SendResult result;
                // The next three lines throw with the lock held. Unwinding releases it, so a later
                // send does not hang.
                if (nodes == "halt") throw RunHalted{5, {"cannot write NODE1.RA"}};
                if (nodes == "std") throw std::runtime_error("out of paper");
                if (nodes == "int") throw 42;
                if (nodes == "bad") result.Refused = "invalid nodes";
                else {
                    // The result is fixed whatever nodes were asked for: node 1 sent, node 2 not,
                    // with a reason. Tests of the answer's JSON rely on these two entries.
                    result.Nodes.resize(2);
                    result.Nodes[0].Node = 1;
                    result.Nodes[0].Sent = true;
                    result.Nodes[1].Node = 2;
                    result.Nodes[1].Why = {"no such node", "", ""};
                }
                return result;
            },
            [this](const std::string& code, const std::string& host) -> std::optional<SignInCode> {
                std::lock_guard lock(mutex);
                // Noted before any check, so a test can tell the codes that got as far as the
                // store from those the server turned away by itself.
                codes_asked.push_back(code);
                if (code == "down") return std::nullopt;
                if (code == "old") return SignInCode::Expired;
                if (code != "fresh") return SignInCode::Unknown;
                // The order matters: a used code is Used from any host, and a fresh one asked for
                // under another host is OtherHost without being spent, because fresh_used is set
                // only on the way to Good.
                if (fresh_used) return SignInCode::Used;
                if (host != "127.0.0.1") return SignInCode::OtherHost;
                fresh_used = true;
                return SignInCode::Good;
            },
        };
    }
};

// Each test gets a fixture of its own, with an empty log and an unused "fresh" code. No server
// runs until StartServer has been called, so SignIn and anything that uses port must come after
// it.
class ServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which is why port is read back after Start. The
    // node list is set before Start, so the first request already finds a document.
    void StartServer(bool open_list = false, ServerLimits limits = {}) {
        ServerSettings settings;
        settings.Address = "127.0.0.1";
        settings.Port = 0;
        settings.Public = open_list;
        settings.Token = Token;
        settings.Limits = limits;
        settings.Log = [this](const std::string& lines) {
            std::lock_guard lock(log_mutex);
            // One call may bring several lines. They are split at the newline, which is dropped:
            // "a\nb\n" becomes "a" and "b".
            for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
                log.push_back(lines.substr(start, end - start));
        };
        server = std::make_unique<Server>(board.Seam(), settings);
        server->Events().SetNodes(Document, DocumentEvent);
        ASSERT_EQ(server->Start(), "");
        port = server->Port();
    }

    // The log once it has at least lines lines: the server writes it in
    // its own time.
    std::vector<std::string> Log(std::size_t lines) {
        // After ten seconds this gives up and returns what there is, so a caller that needs an
        // exact number must still check the size. The result is a copy, which the server's later
        // lines do not change.
        for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            {
                std::lock_guard lock(log_mutex);
                if (log.size() >= lines) return log;
            }
            // Slept outside the block above, with the lock released; otherwise the server could
            // not add the line being waited for.
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard lock(log_mutex);
        return log;
    }

    // A session cookie as the sign-in form gets it.
    std::string SignIn() {
        HttpAnswer answer = Exchange(port, Request("POST", "/signin",
                                                   "Origin: http://127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                                   "token=" + Token));
        std::string cookie = answer.Header("set-cookie");
        // Keeps the name=value pair and drops the attributes after the first ';', as a browser
        // does when it sends a cookie back. Without a set-cookie header the result is empty.
        return cookie.substr(0, cookie.find(';'));
    }

    FakeBoard board;
    std::mutex log_mutex;
    std::vector<std::string> log;
    // Last: it goes first, writing its last lines into the log above.
    std::unique_ptr<Server> server;
    std::uint16_t port = 0;
};

const std::string SendBody = R"({"nodes":"1,2","text":"Hello"})";
const std::string JsonType = "Content-Type: application/json\r\n";

// What each endpoint answers to each kind of caller.
struct AccessCase {
    // The four numbers are the statuses expected without credentials, with the bearer token, with
    // a session cookie, and without credentials when the node list is public.
    const char* Method;
    const char* Target;
    int Nobody, WithBearer, WithCookie, NobodyPublic;
};
// The rows pin three rules: pages, scripts and the session query need no credentials; a wrong path
// or method gets 404 or 405 whoever asks; and a public list opens /api/nodes and /api/events but
// leaves history and send at 401.
const AccessCase AccessCases[] = {
    {"GET", "/", 200, 200, 200, 200},
    {"GET", "/history", 200, 200, 200, 200},
    {"GET", "/app.js", 200, 200, 200, 200},
    {"GET", "/style.css", 200, 200, 200, 200},
    {"GET", "/api/session", 200, 200, 200, 200},
    {"GET", "/api/nodes", 401, 200, 200, 200},
    {"HEAD", "/api/nodes", 401, 200, 200, 200},
    {"GET", "/api/history", 401, 200, 200, 401},
    {"POST", "/api/send", 401, 200, 200, 401},
    {"GET", "/api/events", 401, 200, 200, 200},
    {"GET", "/nothing", 404, 404, 404, 404},
    {"DELETE", "/api/nodes", 405, 405, 405, 405},
    {"PUT", "/signin", 405, 405, 405, 405},
    {"OPTIONS", "/api/send", 405, 405, 405, 405},
};

// For StatusOf alone, which reads just the method and the target; the zeros are not expected
// statuses.
const AccessCase AStream = {"GET", "/api/events", 0, 0, 0, 0};

// Sends one row of the table with the given headers and returns the status. A POST also gets a
// JSON type, a valid body and the site's own Origin, so that the credentials alone decide the
// outcome.
int StatusOf(std::uint16_t port, const AccessCase& c, const std::string& credentials) {
    std::string method = c.Method;
    std::string headers = credentials + (method == "POST" ? JsonType + "Origin: http://127.0.0.1\r\n" : "");
    std::string request = Request(method, c.Target, headers, method == "POST" ? SendBody : "");
    // Exchange reads until the peer closes. On a stream that would take up the whole 15 seconds of
    // ReadAll.
    if (std::string(c.Target) != "/api/events") return Exchange(port, request).Status;
    // A stream stays open: its head is all there is to read.
    Connection connection(port);
    // The connection closes on return, so a stream opened here holds its place no longer than the
    // call.
    connection.Send(request);
    return ParseAnswer(connection.ReadUntil("\r\n\r\n")).Status;
}

// Waits, at most a while, until the condition holds.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds most = 10s) {
    // The condition is checked before the clock, so it runs at least once and a true one returns
    // without a sleep. It runs again every 5 ms or so: one that calls Exchange makes a new request
    // each time. A condition that blocks can overrun the limit, as the clock is read only between
    // calls.
    for (auto until = std::chrono::steady_clock::now() + most; !condition();) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(ServerTest, EveryEndpointWithAndWithoutTheTokenAndTheCookie) {
    StartServer();
    // The session comes second in the header, so the server has to find its own cookie among
    // others.
    std::string cookie = "Cookie: other=1; " + SignIn() + "\r\n";
    // A failed SignIn returns an empty string. Stopping here shows that as the cause, rather than
    // a 401 in every row that needs the cookie.
    ASSERT_NE(cookie, "Cookie: other=1; \r\n");
    for (const AccessCase& c : AccessCases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        EXPECT_EQ(StatusOf(port, c, ""), c.Nobody);
        EXPECT_EQ(StatusOf(port, c, "Authorization: Bearer " + Token + "\r\n"), c.WithBearer);
        EXPECT_EQ(StatusOf(port, c, cookie), c.WithCookie);
        // A cookie the server never gave is nobody's.
        EXPECT_EQ(StatusOf(port, c, "Cookie: qm_session=" + std::string(64, 'a') + "\r\n"), c.Nobody);
    }
    // Requests without credentials or with an unknown session cookie are refused, but they are not
    // counted as wrong tokens.
    EXPECT_EQ(server->Counts().FailedSignIns, 0u);
}

TEST_F(ServerTest, PublicOpensTheNodeListOnly) {
    StartServer(true);
    for (const AccessCase& c : AccessCases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        EXPECT_EQ(StatusOf(port, c, ""), c.NobodyPublic);
    }
}

// The three targets give a page, a 401 and a 404, so the headers are checked on refusals as well
// as on content. The foreign Origin is sent to draw out any CORS header the server might add.
TEST_F(ServerTest, EveryAnswerForbidsInlineScriptOtherOriginsAndFramesAndAllowsNoCors) {
    StartServer();
    for (const char* target : {"/", "/api/nodes", "/nothing"}) {
        HttpAnswer answer = Exchange(port, Request("GET", target, "Origin: http://evil.example\r\n"));
        std::string policy = answer.Header("content-security-policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << target;
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << target;
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << target;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << target;
        EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
        EXPECT_EQ(answer.Header("cross-origin-resource-policy"), "same-origin");
        for (const auto& [name, value] : answer.Headers) EXPECT_FALSE(name.starts_with("access-control-")) << name;
    }
}

// The same token or cookie is sent with different origins. A cookie needs a matching Origin
// because browsers attach cookies by themselves; a bearer header has to be set on purpose, so it
// passes without one.
TEST_F(ServerTest, APostFromAnotherSiteIsRefusedWhateverItCarries) {
    StartServer();
    const std::string cookie = "Cookie: " + SignIn() + "\r\n";
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
    struct {
        std::string Headers;
        int Status;
    } cases[] = {
        {bearer + "Origin: http://evil.example\r\n", 403},
        {cookie + "Origin: http://evil.example\r\n", 403},
        {cookie + "Origin: null\r\n", 403},
        {cookie + "Origin: http://127.0.0.1:1\r\n", 403},  // another port is another site
        {cookie, 403},                                     // a cookie without an Origin
        {cookie + "Origin: http://127.0.0.1\r\n", 200},
        {bearer, 200},  // a program: no Origin, the token
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exchange(port, Request("POST", "/api/send", c.Headers + JsonType, SendBody)).Status, c.Status)
            << c.Headers;
    }
    // Only the two allowed sends reached the board.
    EXPECT_EQ(board.sends.size(), 2u);
    // Signing in from another site's form is refused too.
    EXPECT_EQ(Exchange(port, Request("POST", "/signin", "Origin: http://evil.example\r\n", "token=" + Token)).Status, 403);
}

// A page of another site that had its name point at 127.0.0.1 reads
// nothing, whatever it asks and even of a public list.
TEST_F(ServerTest, ARequestForAnotherHostIsRefused) {
    // Runs a server of its own for each setting, since StartServer sets no Names.
    for (bool open_list : {false, true}) {
        SCOPED_TRACE(open_list ? "public" : "with the token");
        ServerSettings settings;
        settings.Port = 0;
        settings.Public = open_list;
        settings.Token = Token;
        settings.Names = {"bbs.example.org"};
        Server served(board.Seam(), settings);
        served.Events().SetNodes(Document, DocumentEvent);
        ASSERT_EQ(served.Start(), "");
        // On the public list no credentials are sent, so the Host header is all that can cause a
        // refusal there.
        const std::string bearer = open_list ? "" : "Authorization: Bearer " + Token + "\r\n";
        struct {
            const char* Host;  // nullptr: none at all
            int Status;
        } cases[] = {
            {"evil.example:8437", 421}, {"127.0.0.1.evil.example", 421}, {nullptr, 421},
            {"127.0.0.1:8437", 200},    {"localhost", 200},             {"bbs.example.org", 200},
        };
        for (const auto& c : cases) {
            for (const char* target : {"/api/nodes", "/api/events", "/"}) {
                const std::string request = std::string("GET ") + target + " HTTP/1.1\r\n" +
                                            (c.Host ? std::string("Host: ") + c.Host + "\r\n" : "") + bearer + "\r\n";
                Connection connection(served.Port());
                connection.Send(request);
                HttpAnswer answer = ParseAnswer(connection.ReadUntil("\r\n\r\n"));
                EXPECT_EQ(answer.Status, c.Status) << target << " for " << (c.Host ? c.Host : "no host");
            }
        }
    }
}

TEST_F(ServerTest, TheSendAnswerNamesTheNodesSentAndNotAndWhy) {
    StartServer();
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
    HttpAnswer answer = Exchange(port, Request("POST", "/api/send", bearer + JsonType, SendBody));
    ASSERT_EQ(answer.Status, 200);
    Json body = Json::parse(answer.Body);
    EXPECT_EQ(body["sent"], Json::array({1}));
    // Built from the second entry of FakeBoard's result: the reason is the first of the three
    // strings in Why.
    EXPECT_EQ(body["not_sent"], Json::parse(R"([{"node":2,"reason":"no such node"}])"));
    EXPECT_EQ(board.sends.front(), std::make_pair(std::string("1,2"), std::string("Hello")));

    // Three kinds of refusal: 422 when the board itself rejects the nodes, 400 when the body is
    // not JSON or a field is missing or not a string, and 415 when the type is not JSON, even
    // though the body is valid.
    struct {
        std::string Type, Body;
        int Status;
    } refused[] = {
        {JsonType, R"({"nodes":"bad","text":"x"})", 422},
        {JsonType, R"({"nodes":3,"text":"x"})", 400},
        {JsonType, R"({"text":"x"})", 400},
        {JsonType, "not json", 400},
        {"Content-Type: text/plain\r\n", SendBody, 415},
        {"", SendBody, 415},
    };
    for (const auto& c : refused) {
        HttpAnswer answer = Exchange(port, Request("POST", "/api/send", bearer + c.Type, c.Body));
        EXPECT_EQ(answer.Status, c.Status) << c.Body;
        // With false as its last argument, parse gives a discarded value instead of throwing.
        // contains is false for that, so a body that is not JSON fails the check and is printed.
        EXPECT_TRUE(Json::parse(answer.Body, nullptr, false).contains("error")) << answer.Body;
    }
}

// The three node strings make FakeBoard throw a RunHalted, a std::exception and a plain int, which
// need separate handling to be caught and named.
TEST_F(ServerTest, WhateverASendThrowsIsAnswered500AndToldInTheLogOnly) {
    StartServer();
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
    struct {
        const char* Nodes;
        const char* Logged;
    } cases[] = {
        {"halt", "cannot write NODE1.RA"},
        {"std", "out of paper"},
        {"int", "an exception of no known type"},
    };
    std::size_t lines = 0;
    for (const auto& c : cases) {
        const std::string body = std::string(R"({"nodes":")") + c.Nodes + R"(","text":"x"})";
        HttpAnswer answer = Exchange(port, Request("POST", "/api/send", bearer + JsonType, body));
        EXPECT_EQ(answer.Status, 500) << c.Nodes;
        EXPECT_TRUE(Json::parse(answer.Body, nullptr, false).contains("error")) << answer.Body;
        // The caller learns that the send failed, but the cause goes to the log alone.
        EXPECT_EQ(answer.Body.find(c.Logged), std::string::npos) << answer.Body;
        // Each request makes one log line, so waiting for one more line than before finds the line
        // of this request at the back.
        const std::vector<std::string> logged = Log(++lines);
        ASSERT_EQ(logged.size(), lines);
        EXPECT_NE(logged.back().find("\"POST /api/send\" 500 "), std::string::npos) << logged.back();
        EXPECT_NE(logged.back().find(std::string("internal error: ") + c.Logged), std::string::npos) << logged.back();
    }
    // The server still answers after the three exceptions, and this request adds the fourth line
    // expected below.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/session")).Status, 200);
    EXPECT_EQ(Log(4).size(), 4u);
}

TEST_F(ServerTest, SignInSetsASessionCookieThatIsNotTheTokenAndSignOutEndsIt) {
    StartServer();
    HttpAnswer answer = Exchange(port, Request("POST", "/signin", "Origin: http://127.0.0.1\r\n", "token=" + Token));
    EXPECT_EQ(answer.Status, 303);
    EXPECT_EQ(answer.Header("location"), "/");
    std::string cookie = answer.Header("set-cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find(Token), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain HTTP on loopback
    const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", session)).Status, 200);

    EXPECT_EQ(Exchange(port, Request("POST", "/signout", session + "Origin: http://127.0.0.1\r\n")).Status, 303);
    // The very same cookie is sent again. A 401 shows that the server forgot the session, not just
    // that it asked the browser to drop the cookie.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", session)).Status, 401);

    // Behind a TLS proxy the cookie never goes out in the clear.
    answer = Exchange(port, Request("POST", "/signin", "X-Forwarded-Proto: https\r\n", "token=" + Token));
    // The X-Forwarded-Proto header alone makes the difference: the sign-in above, without it, got
    // a cookie without Secure.
    EXPECT_NE(answer.Header("set-cookie").find("; Secure"), std::string::npos);
}

// A sign-in link's code signs in once, as the token does: the page and a
// session cookie. Its log line shows no code.
TEST_F(ServerTest, ASignInLinkSignsInOnceAndItsCodeIsNeverLogged) {
    StartServer();
    // HEAD gets a redirect and leaves the code unspent, which the GET on the next line proves by
    // signing in with it. Programs that look at a link ahead of the user therefore do not use it
    // up.
    EXPECT_EQ(Exchange(port, Request("HEAD", "/signin?code=fresh")).Status, 303) << "a look takes nothing";
    HttpAnswer answer = Exchange(port, Request("GET", "/signin?code=fresh"));
    // A good code is answered with the page itself; the redirects are for the refusals.
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Header("content-type"), "text/html; charset=utf-8");
    const std::string cookie = answer.Header("set-cookie");
    EXPECT_NE(cookie.find("HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    const std::string session = "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", session)).Status, 200);

    answer = Exchange(port, Request("GET", "/signin?code=fresh"));
    EXPECT_EQ(answer.Status, 303);
    EXPECT_EQ(answer.Header("location"), "/?signin=used");
    EXPECT_EQ(answer.Header("set-cookie"), "");
    // The code was a real one, so opening the link twice does not count as a failed sign-in or
    // bring on the delay.
    EXPECT_EQ(server->Counts().FailedSignIns, 0u) << "a used link is no guess";
    // Four requests came before this: the HEAD, the first GET, the history and the second GET.
    // Entry 1 is therefore the GET that signed in, and its query is cut to "?...".
    for (const std::string& line : Log(4)) EXPECT_EQ(line.find("fresh"), std::string::npos) << line;
    EXPECT_NE(Log(4)[1].find("\"GET /signin?...\" 200 "), std::string::npos) << Log(4)[1];
}

// Each refusal goes to the page that says why; a guess is slowed as a
// wrong token is, on its own connection, and a code longer than any made
// is a guess the store never sees.
TEST_F(ServerTest, ARefusedSignInLinkSaysWhyAndAGuessIsSlowed) {
    StartServer();
    // The first four codes are answered by FakeBoard: OtherHost, Expired, no value, which becomes
    // "unavailable", and Unknown. The last two, an absent code and one of 65 characters, must be
    // refused before the store is asked. Slowed marks those that count as guesses.
    const struct {
        std::string Target, Headers, Location;
        bool Slowed;
    } cases[] = {
        {"/signin?code=fresh", "", "/?signin=host", false},
        {"/signin?code=old", "", "/?signin=expired", false},
        {"/signin?code=down", "", "/?signin=unavailable", false},
        {"/signin?code=guess", "", "/?signin=unknown", true},
        {"/signin", "", "/?signin=unknown", true},
        {"/signin?code=" + std::string(65, 'f'), "", "/?signin=unknown", true},
    };
    std::uint64_t slowed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        // Sent as a browser opening a link from another host name.
        const std::string request = c.Target == "/signin?code=fresh"
                                        ? "GET /signin?code=fresh HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"
                                        : Request("GET", c.Target);
        HttpAnswer answer = Exchange(port, request);
        EXPECT_EQ(answer.Status, 303);
        EXPECT_EQ(answer.Header("location"), c.Location);
        // A running total: true adds 1 and false adds 0. After the six cases it is 3, so a refusal
        // wrongly counted as a guess shows in the checks that follow it.
        slowed += c.Slowed;
        EXPECT_TRUE(Eventually([&] { return server->Counts().FailedSignIns == slowed; }));
    }
    std::lock_guard lock(board.mutex);
    // Four codes for six requests: the empty and the overlong one are missing. The order is that
    // of the cases, as each answer was read before the next request went out.
    EXPECT_EQ(board.codes_asked, (std::vector<std::string>{"fresh", "old", "down", "guess"}));
}

// Wrong in three ways: an unrelated word, the token with one character more, and the token without
// its first. A comparison that accepted a prefix or a suffix would let one of the last two in.
// Token must be defined above this line in the file, since globals are initialized in that order.
const std::vector<std::string> WrongGuesses = {
    Request("GET", "/api/nodes", "Authorization: Bearer wrong\r\n"),
    Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "x\r\n"),
    Request("POST", "/signin", "Origin: http://127.0.0.1\r\n", "token=" + Token.substr(1)),
};

TEST_F(ServerTest, AWrongTokenCostsItsOwnConnectionItsDelayAndNobodyElse) {
    ServerLimits limits;
    limits.FailedSignIn = 2s;
    StartServer(false, limits);
    const std::string cookie = "Cookie: " + SignIn() + "\r\n";
    // Three at once, from three connections: each waits its own delay,
    // none another's, and each connection is closed after its answer.
    std::vector<std::thread> tries;
    // Counts the guesses answered so far. Still 0 after the two good requests below, it shows that
    // those did not wait behind the delays.
    std::atomic<int> answered{0};
    for (const std::string& request : WrongGuesses) {
        tries.emplace_back([&, request] {
            const auto sent = std::chrono::steady_clock::now();
            Connection connection(port);
            connection.Send(request);
            HttpAnswer answer = ParseAnswer(connection.ReadUntil("\r\n\r\n"));
            ++answered;
            EXPECT_GE(std::chrono::steady_clock::now() - sent, limits.FailedSignIn);
            // Handled one after another, the three would take about 2, 4 and 6 seconds, and the
            // later two would break this bound of 4.
            EXPECT_LT(std::chrono::steady_clock::now() - sent, 2 * limits.FailedSignIn);  // not after the others
            // The two API guesses get a 401; the sign-in form's guess is sent back to the page
            // with the reason in the query.
            EXPECT_TRUE(answer.Status == 401 || (answer.Status == 303 && answer.Header("location") == "/?signin=token"))
                << answer.Status;
            EXPECT_EQ(answer.Header("connection"), "close");
            EXPECT_TRUE(connection.ClosedWithin(5s));
        });
    }
    // The count goes up while the answers are still held back, so reaching 3 means that all three
    // guesses are waiting when the good requests start.
    ASSERT_TRUE(Eventually([&] { return server->Counts().FailedSignIns == 3; }));
    // Meanwhile the token and the signed-in sysop are answered as ever:
    // before any of the wrong ones is.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n")).Status, 200);
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", cookie)).Status, 200);
    EXPECT_EQ(answered, 0);
    for (std::thread& t : tries) t.join();
    EXPECT_EQ(answered, 3);
}

// Checks two things under load: no guess is answered before its 3 seconds, and the real token and
// cookie are answered in less than that, ten times over.
TEST_F(ServerTest, AFloodOfWrongTokensLeavesTheTokenAndTheSysopIn) {
    ServerLimits limits;
    limits.FailedSignIn = 3s;
    StartServer(false, limits);
    const std::string cookie = "Cookie: " + SignIn() + "\r\n";
    // More guessers than there are connections, each guessing again as
    // soon as it is answered.
    constexpr int Guessers = 96;
    std::atomic<bool> stop{false};
    std::atomic<int> too_soon{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < Guessers; ++i) {
        guessers.emplace_back([&, i] {
            for (int round = 0; !stop; ++round) {
                const auto sent = std::chrono::steady_clock::now();
                // i + round walks through the three kinds of guess, so the threads mix them and
                // each thread changes its kind from round to round.
                HttpAnswer answer = Exchange(port, WrongGuesses[static_cast<std::size_t>(i + round) % WrongGuesses.size()]);
                // Status 0 is a connection that got no answer and is left out. An answer of any
                // other status in under 3 seconds counts as too soon, a 503 included.
                if (answer.Status != 0 && std::chrono::steady_clock::now() - sent < limits.FailedSignIn) ++too_soon;
            }
        });
    }
    // Waits until as many guesses have been counted as there are guessers, so the good requests
    // below are sent into a flood that is under way.
    ASSERT_TRUE(Eventually([&] { return server->Counts().FailedSignIns >= Guessers; }));
    // The right ones come through, each well before a guess could be
    // answered.
    for (int i = 0; i < 10; ++i) {
        for (const std::string& request : {Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n"),
                                           Request("GET", "/api/history", cookie)}) {
            const auto sent = std::chrono::steady_clock::now();
            EXPECT_EQ(Exchange(port, request).Status, 200);
            EXPECT_LT(std::chrono::steady_clock::now() - sent, limits.FailedSignIn);
        }
    }
    // A guesser looks at stop between its exchanges, so the joins can last as long as one delayed
    // answer.
    stop = true;
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(too_soon, 0);
}

// The delay is set to 60 seconds while the last check waits at most ten, so a place can come back
// in time only if the server notices that the guesser has closed.
TEST_F(ServerTest, AGuesserThatLeavesFreesItsPlaceAtOnce) {
    ServerLimits limits;
    limits.FailedSignIn = 60s;
    limits.SlowedConnections = 8;
    StartServer(false, limits);
    const std::string cookie = "Cookie: " + SignIn() + "\r\n";
    const std::string right = Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n");
    std::vector<std::unique_ptr<Connection>> guesses;
    for (std::size_t i = 0; i < limits.SlowedConnections; ++i) {
        guesses.push_back(std::make_unique<Connection>(port));
        guesses.back()->Send(WrongGuesses[i % WrongGuesses.size()]);
    }
    // Sending does not wait for the server, so this makes sure that all eight guesses have been
    // read and hold their places before the right token is tried.
    ASSERT_TRUE(Eventually([&] { return server->Counts().FailedSignIns == limits.SlowedConnections; }));
    // All the places of guesses taken: a token is not looked at, the
    // signed-in sysop goes on.
    HttpAnswer full = Exchange(port, right);
    // Even the right token is turned away here: with no place left to slow a wrong one, it is not
    // checked. The session cookie on the next request does not need such a place.
    EXPECT_EQ(full.Status, 503);
    EXPECT_EQ(full.Header("retry-after"), "1");
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", cookie)).Status, 200);
    // The guessers go away long before their answers are due.
    guesses.clear();
    // Clearing guesses closed the eight sockets. The server learns of that in its own time, so the
    // right token is tried until it is let in.
    EXPECT_TRUE(Eventually([&] { return Exchange(port, right).Status == 200; }));
}

TEST_F(ServerTest, OversizedHeadersAndBodiesAreRefusedAndTheServerGoesOn) {
    StartServer();
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
    // The bounds in numbers: 9000 bytes of header or target are too many (431), and so is a body
    // of 65537 bytes (413). In the fourth case Request adds its own Content-Length: 0 beside the
    // given one, and two lengths that disagree are a 400. The fifth sends one length and no body,
    // so the 413 comes from the declared number alone, and ahead of the 421 that its Host would
    // otherwise earn.
    struct {
        std::string Request;
        int Status;
    } cases[] = {
        {Request("GET", "/api/nodes", "X-Filler: " + std::string(9000, 'a') + "\r\n"), 431},
        {Request("GET", "/" + std::string(9000, 'a')), 431},
        {Request("POST", "/api/send", bearer + JsonType, std::string(64 * 1024 + 1, ' ')), 413},
        {Request("POST", "/api/send", bearer + JsonType + "Content-Length: 100000000\r\n"), 400},
        {"POST /api/send HTTP/1.1\r\nHost: x\r\n" + bearer + JsonType + "Content-Length: 100000000\r\n\r\n", 413},
    };
    for (const auto& c : cases) EXPECT_EQ(Exchange(port, c.Request).Status, c.Status) << c.Request.substr(0, 60);
    // Just inside the bounds is still a request.
    std::string body = Json{{"nodes", "1"}, {"text", std::string(64 * 1024 - 40, 'x')}}.dump();
    // The text has 65496 characters and the JSON around it 23, so the body is 65519 bytes, 17
    // below the 65536 that are allowed.
    EXPECT_EQ(Exchange(port, Request("POST", "/api/send", bearer + JsonType, body)).Status, 200);
    EXPECT_EQ(Exchange(port, Request("GET", "/api/session")).Status, 200);
}

// Requests taken apart: the request line's and the headers' bytes
// dropped, doubled, swapped for others, cut off; none may stop the
// server or be answered 5xx.
TEST_F(ServerTest, AThousandMalformedRequestsGetAnswersAndTheServerStillAnswers) {
    ServerLimits limits;
    limits.FailedSignIn = 1ms;  // a token taken apart is a wrong one
    limits.Deadline = 300ms;    // for a request taken apart to want more than it has
    StartServer(false, limits);
    const std::vector<std::string> seeds = {
        Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n"),
        Request("POST", "/api/send", JsonType + "Origin: http://127.0.0.1\r\n", SendBody),
        Request("POST", "/signin", "Cookie: qm_session=abc; a=b\r\n", "token=%zz"),
        "GET /api/events HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    };
    // The length is given because the literal starts with a null byte, where a conversion from a
    // plain C string would stop.
    const std::string noise = std::string("\0\r\n :%/?#\"\\\x7f\xff\t", 15) + "GETPOSTHTTP/1.1";
    // A fixed seed: with the same standard library each run makes the same thousand requests, so
    // the number in a failure message finds its request again.
    std::mt19937 random(20261223);
    // Gives a number from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap round to the
    // largest size.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int answered = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string request = seeds[pick(seeds.size())];
        // The length of the seed's request line and headers, taken before any edit. The positions
        // to edit are drawn from below it.
        const std::size_t head = request.find("\r\n\r\n");
        // One to four edits: pick(4) gives 0 to 3, and they pile up on the same request.
        for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
            std::size_t at = pick(std::max<std::size_t>(head, 1));
            switch (pick(4)) {
                case 0: request.erase(at, 1 + pick(8)); break;
                case 1: request.insert(at, 1, noise[pick(noise.size())]); break;
                case 2: request[at] = noise[pick(noise.size())]; break;
                default: request.insert(at, request.substr(at, pick(40))); break;
            }
        }
        const bool cut = pick(10) == 0;
        // pick stays below the size, so at least one byte goes; the result may even be empty.
        if (cut) request.resize(pick(request.size()));  // the peer goes away
        Connection connection(port);
        ASSERT_GE(connection.Fd(), 0) << "request " << i;
        connection.Send(request);
        // A request cut off ends there. (A whole one is answered whatever
        // follows, but a peer that half-closes while a wrong token waits
        // out its delay is taken to have gone.)
        if (cut) ::shutdown(connection.Fd(), SHUT_WR);
        // Three seconds are ten times the deadline set above, enough for a request that seems to
        // want more bytes to be given up by the server.
        HttpAnswer answer = ParseAnswer(connection.ReadUntil("\r\n\r\n", 3s));
        // Status 0, a connection closed without an answer, is not a failure here, and it also
        // passes the check for less than 500. The total below keeps such cases under a hundred.
        if (answer.Status != 0) ++answered;
        EXPECT_LT(answer.Status, 500) << "request " << i << ": " << request;
    }
    EXPECT_GT(answered, 900);
    // Shows that the edits do their work: if the requests mostly stayed well-formed, the test
    // would prove little.
    EXPECT_GT(server->Counts().BadRequests, 100u);
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n")).Status, 200);
}

TEST_F(ServerTest, ConnectionsAndStreamsPastTheirBoundsAreAnswered503) {
    StartServer(true);
    std::vector<std::unique_ptr<Connection>> held;
    // These 64 take up the connections that the default limits allow. The request has no blank
    // line at its end, so the server goes on waiting for the rest and cannot free the place by
    // answering.
    for (int i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Connection>(port));
        // Half way into a request: the connection is taken.
        held.back()->Send("GET /api/nodes HTTP/1.1\r\n");
    }
    // Taken up in the order they came: the next is one too many.
    HttpAnswer busy = Exchange(port, Request("GET", "/api/nodes"));
    EXPECT_EQ(busy.Status, 503);
    held.clear();
    // The server sees the 64 closes in its own time, so the first tries may still get a 503.
    EXPECT_TRUE(Eventually([&] { return Exchange(port, Request("GET", "/api/nodes")).Status == 200; }));

    std::vector<std::unique_ptr<Connection>> streams;
    for (int i = 0; i < 32; ++i) {
        streams.push_back(std::make_unique<Connection>(port));
        streams.back()->Send(Request("GET", "/api/events"));
        // Waiting for each head before opening the next means that 32 streams are surely open when
        // the one after them is tried.
        ASSERT_EQ(ParseAnswer(streams.back()->ReadUntil("\r\n\r\n")).Status, 200) << i;
    }
    EXPECT_EQ(StatusOf(port, AStream, ""), 503);
    // The streams leave the requests their own room.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes")).Status, 200);
    // The refused connection and the refused stream make two. There may be more, since the
    // repeated tries after held.clear() can be refused as well.
    EXPECT_GE(server->Counts().Refused, 2u);
}

TEST_F(ServerTest, AClosedStreamGivesItsPlaceBackAtOnce) {
    ServerLimits limits;
    limits.Heartbeat = 60s;  // not what tells the server a page has gone
    StartServer(true, limits);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Connection>> streams;
        // Takes every stream place the limits give, so the check after the close can succeed only
        // when a place has come back.
        for (std::size_t i = 0; i < limits.EventStreams; ++i) {
            streams.push_back(std::make_unique<Connection>(port));
            streams.back()->Send(Request("GET", "/api/events"));
            ASSERT_EQ(ParseAnswer(streams.back()->ReadUntil("\r\n\r\n")).Status, 200) << i;
        }
        streams.clear();
        // Three rounds, because places that leaked would add up and make a later round fail to
        // open its streams.
        EXPECT_TRUE(Eventually([&] { return StatusOf(port, AStream, "") == 200; })) << "round " << round;
    }
}

TEST_F(ServerTest, StreamsDoNotCountAmongTheConnections) {
    ServerLimits limits;
    StartServer(true, limits);
    // Every connection taken by a page that asked once and keeps it open.
    const std::string again = "GET /api/nodes HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<Connection>> kept;
    for (std::size_t i = 0; i < limits.Connections; ++i) {
        kept.push_back(std::make_unique<Connection>(port));
        kept.back()->Send(again);
        // Reading as far as the document's end means the answer is complete. The connection then
        // sits idle, and since the request did not ask for a close, it keeps its place.
        ASSERT_NE(kept.back()->ReadUntil(Document).find("HTTP/1.1 200 "), std::string::npos) << i;
    }
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes")).Status, 503);
    // A stream still has its own places.
    std::vector<std::unique_ptr<Connection>> streams;
    for (std::size_t i = 0; i < limits.EventStreams; ++i) {
        streams.push_back(std::make_unique<Connection>(port));
        streams.back()->Send(Request("GET", "/api/events"));
        EXPECT_EQ(ParseAnswer(streams.back()->ReadUntil("\r\n\r\n")).Status, 200) << i;
    }
    // With the streams at their own limit one more is refused, just as one more request was;
    // neither kind borrows room from the other.
    EXPECT_EQ(StatusOf(port, AStream, ""), 503);
    // Closing a single kept connection is enough for ordinary requests to get through, although
    // all the streams stay open.
    kept.pop_back();
    EXPECT_TRUE(Eventually([&] { return Exchange(port, Request("GET", "/api/nodes")).Status == 200; }));
}

TEST_F(ServerTest, IdleAndSlowClientsAreClosedAtTheDeadline) {
    ServerLimits limits;
    limits.Deadline = 300ms;
    StartServer(true, limits);
    Connection idle(port);
    Connection slow(port);
    // Some bytes have come, but no complete request. The deadline has to end this one as well as
    // the client that sent nothing.
    slow.Send("GET /api/no");  // and never the rest
    // True means that the peer closed. When the time merely runs out ClosedWithin returns false,
    // so the ten seconds are just a generous bound on a deadline of 300 ms.
    EXPECT_TRUE(idle.ClosedWithin(10s));
    EXPECT_TRUE(slow.ClosedWithin(10s));
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes")).Status, 200);
}

TEST_F(ServerTest, EventsReachEveryStreamAsTheyArePublishedFromAnotherThread) {
    StartServer(true);
    Connection first(port), second(port);
    for (Connection* c : {&first, &second}) {
        c->Send(Request("GET", "/api/events"));
        // The document comes first, whole, on one data line.
        std::string head = c->ReadUntil("\n\n", 5s);
        // The first blank line may end a frame other than the document's. ReadUntil keeps what it
        // has read, so this second call goes on from there and head still holds everything from
        // the start.
        head = c->ReadUntil("\"event\":\"nodes\"", 5s);
        ASSERT_NE(head.find("data: {\"event\":\"nodes\",\"nodes\":[{\"node\":1,\"name\":\"<img src=x onerror=alert(1)>\",\"online\":true}]}\n\n"),
                  std::string::npos)
            << head;
    }
    // One event whose text has two lines. A newline inside a data line would break the frame, so
    // each line must arrive with a "data: " of its own, and one blank line ends them both.
    std::thread watch([this] { server->Events().Publish(R"({"event":"chat","node":2})" "\n" R"({"second":"line"})"); });
    watch.join();
    // Both streams were open before the event was published, so each must get its own copy.
    for (Connection* c : {&first, &second}) {
        std::string seen = c->ReadUntil("line\"}\n\n", 5s);
        EXPECT_NE(seen.find("data: {\"event\":\"chat\",\"node\":2}\ndata: {\"second\":\"line\"}\n\n"), std::string::npos)
            << seen;
    }
}

TEST_F(ServerTest, EachRequestIsOneLogLineItsTargetEscaped) {
    StartServer();
    // The target holds an encoded newline, a quote, a backslash and a query with a raw byte. In
    // the log %0a stays as it was sent, the quote becomes \x22, the backslash \x5C and the query
    // just "?...", so the target can neither end its quotes nor start a new line.
    Exchange(port, Request("GET", "/a%0a\"b\\c?\xff"));
    Exchange(port, Request("GET", "/api/session"));
    const std::vector<std::string> log = Log(2);
    ASSERT_EQ(log.size(), 2u);
    // Of the query only that there was one: it may hold a secret.
    EXPECT_NE(log[0].find("\"GET /a%0a\\x22b\\x5Cc?...\" 404 "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("\"GET /api/session\" 200 "), std::string::npos) << log[1];
    for (const std::string& line : log) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// Copies out the text behind each frame, so that the checks compare contents and not handles.
std::vector<std::string> Texts(const std::vector<EventHub::Frame>& frames) {
    std::vector<std::string> texts;
    for (const EventHub::Frame& frame : frames) texts.push_back(*frame);
    return texts;
}

// Plays two streams against each other on a hub with room for two: slow takes nothing during the
// burst, keeping_up takes at every tenth event. The order of the steps counts, because each Take
// empties a queue and sets up what the next check sees.
TEST(EventHub, AStreamThatFallsBehindGetsTheNewestDocumentToldAsSuchAndTheOthersGoOn) {
    EventHub hub(2);
    hub.SetNodes(R"({"nodes":[1]})", R"({"event":"nodes","nodes":[1]})");
    int wakes = 0;
    auto slow = hub.Open([&] { ++wakes; });
    auto keeping_up = hub.Open([] {});
    EXPECT_EQ(hub.Open([] {}), nullptr);  // two at most
    // Each starts with the whole document.
    const std::vector<std::string> whole = {"data: {\"event\":\"nodes\",\"nodes\":[1]}\n\n"};
    EXPECT_EQ(Texts(slow->Take()), whole);
    EXPECT_EQ(Texts(keeping_up->Take()), whole);

    // Runs from 0 to Backlog inclusive, so Backlog + 1 events are published, one more than a
    // stream may have waiting.
    for (std::size_t i = 0; i <= EventHub::Backlog; ++i) {
        hub.Publish("{\"n\":" + std::to_string(i) + "}");
        if (i % 10 == 0) keeping_up->Take();
    }
    // A burst wakes a stream once, however long.
    EXPECT_EQ(wakes, 1);
    // Set after slow fell behind and before it takes. The frames it then gets must hold this
    // document, not the one that was current when the backlog overflowed.
    hub.SetNodes(R"({"nodes":[2]})", R"({"event":"nodes","nodes":[2]})");
    // The waiting events are replaced by two frames: a count of all Backlog + 1 events, including
    // those queued before the overflow, and the whole document, which makes up for them.
    EXPECT_EQ(Texts(slow->Take()), (std::vector<std::string>{
                                       "data: {\"event\":\"behind\",\"missed\":" + std::to_string(EventHub::Backlog + 1) + "}\n\n",
                                       "data: {\"event\":\"nodes\",\"nodes\":[2]}\n\n"}));
    // Caught up, it follows again.
    hub.Publish(R"({"n":"next"})");
    EXPECT_EQ(Texts(slow->Take()), std::vector<std::string>{"data: {\"n\":\"next\"}\n\n"});
    const std::vector<std::string> kept = Texts(keeping_up->Take());
    // Setting the document queued nothing for the stream that kept up: the last event of the burst
    // is followed directly by "next". This relies on Backlog not being a multiple of ten, or the
    // loop's own Take would have had that last event already and left one frame here.
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[kept.size() - 2], "data: {\"n\":" + std::to_string(EventHub::Backlog) + "}\n\n");

    // The bytes bound it too; one event longer than that is still taken.
    const std::string big = "{\"x\":\"" + std::string(EventHub::BacklogBytes / 2, 'x') + "\"}";
    // big is BacklogBytes / 2 plus 8 characters, so two together exceed the bound. slow has
    // nothing waiting at this point, and a single event is queued whatever its size.
    hub.Publish(big + big);
    EXPECT_EQ(slow->Take().size(), 1u);
    hub.Publish(big);
    hub.Publish(big);
    // The same bytes as two events: the first fits, the second goes over the bound, and both are
    // counted as missed.
    EXPECT_EQ(Texts(slow->Take()).front(), "data: {\"event\":\"behind\",\"missed\":2}\n\n");
    // Published events leave the document alone. Nodes gives the first argument of the last
    // SetNodes, not the event form that streams get.
    EXPECT_EQ(*hub.Nodes(), R"({"nodes":[2]})");

    hub.Close(slow);
    // The hub was full with two streams, so closing slow must give its place back, while
    // keeping_up still holds the other.
    EXPECT_NE(hub.Open([] {}), nullptr);
}

// The whole 127 range counts, and so does an IPv4 loopback address written as an IPv6 one. A
// mapped address from another range does not.
TEST(Loopback, OnlyTheMachinesOwnAddressesAre) {
    for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(IsLoopback(address)) << address;
    for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "10.0.0.1", "::ffff:10.0.0.1", "localhost", ""})
        EXPECT_FALSE(IsLoopback(address)) << address;
}

}  // namespace

}  // namespace quill::web
