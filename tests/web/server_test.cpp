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

#include "web/http_client.h"

namespace quill::web {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

const std::string Token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string Hostile = "<img src=x onerror=alert(1)>";

// A board of two nodes that remembers what it was asked to send.
struct FakeBoard {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sends;

    Board Seam() {
        return {
            [] { return "{\n  \"nodes\": [{\"node\": 1, \"name\": \"" + Hostile + "\", \"online\": true}]\n}\n"; },
            [] { return std::string(R"({"messages":[]})"); },
            [this](const std::string& nodes, const std::string& text) {
                std::lock_guard lock(mutex);
                sends.emplace_back(nodes, text);
                SendResult result;
                if (nodes == "bad") result.Refused = "invalid nodes";
                else result.Nodes = {{1, true, false, ""}, {2, false, false, "no such node"}};
                return result;
            },
        };
    }
};

class ServerTest : public ::testing::Test {
protected:
    void StartServer(bool open_list = false, ServerLimits limits = {}) {
        ServerSettings settings;
        settings.Address = "127.0.0.1";
        settings.Port = 0;
        settings.Public = open_list;
        settings.Token = Token;
        settings.Limits = limits;
        settings.Log = [this](const std::string& line) {
            std::lock_guard lock(log_mutex);
            log.push_back(line);
        };
        server = std::make_unique<Server>(board.Seam(), settings);
        ASSERT_EQ(server->Start(), "");
        port = server->Port();
    }

    // A session cookie as the sign-in form gets it.
    std::string SignIn() {
        HttpAnswer answer = Exchange(port, Request("POST", "/signin",
                                                   "Origin: http://127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                                   "token=" + Token));
        std::string cookie = answer.Header("set-cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    FakeBoard board;
    std::unique_ptr<Server> server;
    std::uint16_t port = 0;
    std::mutex log_mutex;
    std::vector<std::string> log;
};

const std::string SendBody = R"({"nodes":"1,2","text":"Hello"})";
const std::string JsonType = "Content-Type: application/json\r\n";

// What each endpoint answers to each kind of caller.
struct AccessCase {
    const char* Method;
    const char* Target;
    int Nobody, WithBearer, WithCookie, NobodyPublic;
};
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
    {"OPTIONS", "/api/send", 405, 405, 405, 405},
};

int StatusOf(std::uint16_t port, const AccessCase& c, const std::string& credentials) {
    std::string method = c.Method;
    std::string headers = credentials + (method == "POST" ? JsonType + "Origin: http://127.0.0.1\r\n" : "");
    std::string request = Request(method, c.Target, headers, method == "POST" ? SendBody : "");
    if (std::string(c.Target) != "/api/events") return Exchange(port, request).Status;
    // A stream stays open: its head is all there is to read.
    Connection connection(port);
    connection.Send(request);
    return ParseAnswer(connection.ReadUntil("\r\n\r\n")).Status;
}

TEST_F(ServerTest, EveryEndpointWithAndWithoutTheTokenAndTheCookie) {
    StartServer();
    std::string cookie = "Cookie: other=1; " + SignIn() + "\r\n";
    ASSERT_NE(cookie, "Cookie: other=1; \r\n");
    for (const AccessCase& c : AccessCases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        EXPECT_EQ(StatusOf(port, c, ""), c.Nobody);
        EXPECT_EQ(StatusOf(port, c, "Authorization: Bearer " + Token + "\r\n"), c.WithBearer);
        EXPECT_EQ(StatusOf(port, c, cookie), c.WithCookie);
        // A cookie the server never gave is nobody's.
        EXPECT_EQ(StatusOf(port, c, "Cookie: qm_session=" + std::string(64, 'a') + "\r\n"), c.Nobody);
    }
    EXPECT_EQ(server->Counts().FailedSignIns, 0u);
}

TEST_F(ServerTest, PublicOpensTheNodeListOnly) {
    StartServer(true);
    for (const AccessCase& c : AccessCases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        EXPECT_EQ(StatusOf(port, c, ""), c.NobodyPublic);
    }
}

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

TEST_F(ServerTest, TheSendAnswerNamesTheNodesSentAndNotAndWhy) {
    StartServer();
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
    HttpAnswer answer = Exchange(port, Request("POST", "/api/send", bearer + JsonType, SendBody));
    ASSERT_EQ(answer.Status, 200);
    Json body = Json::parse(answer.Body);
    EXPECT_EQ(body["sent"], Json::array({1}));
    EXPECT_EQ(body["not_sent"], Json::parse(R"([{"node":2,"reason":"no such node"}])"));
    EXPECT_EQ(board.sends.front(), std::make_pair(std::string("1,2"), std::string("Hello")));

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
        EXPECT_TRUE(Json::parse(answer.Body, nullptr, false).contains("error")) << answer.Body;
    }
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
    EXPECT_EQ(Exchange(port, Request("GET", "/api/history", session)).Status, 401);

    // Behind a TLS proxy the cookie never goes out in the clear.
    answer = Exchange(port, Request("POST", "/signin", "X-Forwarded-Proto: https\r\n", "token=" + Token));
    EXPECT_NE(answer.Header("set-cookie").find("; Secure"), std::string::npos);
}

TEST_F(ServerTest, WrongTokensAreSlowedOneAtATimeAndCounted) {
    ServerLimits limits;
    limits.FailedSignIn = 300ms;
    StartServer(false, limits);
    const auto start = std::chrono::steady_clock::now();
    // Three at once, from three connections: answered one after another.
    std::vector<std::thread> tries;
    std::atomic<int> refused{0};
    for (const std::string& request :
         {Request("GET", "/api/nodes", "Authorization: Bearer wrong\r\n"),
          Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "x\r\n"),
          Request("POST", "/signin", "Origin: http://127.0.0.1\r\n", "token=" + Token.substr(1))}) {
        tries.emplace_back([&, request] {
            int status = Exchange(port, request).Status;
            if (status == 401 || status == 303) ++refused;
        });
    }
    for (std::thread& t : tries) t.join();
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(server->Counts().FailedSignIns, 3u);
    // The floor: three delays in a row, however fast the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * limits.FailedSignIn);
    // The right token is not held up by the wrong ones before it.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n")).Status, 200);
    EXPECT_EQ(server->Counts().FailedSignIns, 3u);
}

TEST_F(ServerTest, OversizedHeadersAndBodiesAreRefusedAndTheServerGoesOn) {
    StartServer();
    const std::string bearer = "Authorization: Bearer " + Token + "\r\n";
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
    EXPECT_EQ(Exchange(port, Request("POST", "/api/send", bearer + JsonType, body)).Status, 200);
    EXPECT_EQ(Exchange(port, Request("GET", "/api/session")).Status, 200);
}

// Requests taken apart: the request line's and the headers' bytes
// dropped, doubled, swapped for others, cut off; none may stop the
// server or be answered 5xx.
TEST_F(ServerTest, AThousandMalformedRequestsGetAnswersAndTheServerStillAnswers) {
    ServerLimits limits;
    limits.FailedSignIn = 1ms;  // a token taken apart is a wrong one
    StartServer(false, limits);
    const std::vector<std::string> seeds = {
        Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n"),
        Request("POST", "/api/send", JsonType + "Origin: http://127.0.0.1\r\n", SendBody),
        Request("POST", "/signin", "Cookie: qm_session=abc; a=b\r\n", "token=%zz"),
        "GET /api/events HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    };
    const std::string noise = std::string("\0\r\n :%/?#\"\\\x7f\xff\t", 15) + "GETPOSTHTTP/1.1";
    std::mt19937 random(20261223);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int answered = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string request = seeds[pick(seeds.size())];
        const std::size_t head = request.find("\r\n\r\n");
        for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
            std::size_t at = pick(std::max<std::size_t>(head, 1));
            switch (pick(4)) {
                case 0: request.erase(at, 1 + pick(8)); break;
                case 1: request.insert(at, 1, noise[pick(noise.size())]); break;
                case 2: request[at] = noise[pick(noise.size())]; break;
                default: request.insert(at, request.substr(at, pick(40))); break;
            }
        }
        if (pick(10) == 0) request.resize(pick(request.size()));  // cut off: the peer goes away
        Connection connection(port);
        ASSERT_GE(connection.Fd(), 0) << "request " << i;
        connection.Send(request);
        ::shutdown(connection.Fd(), SHUT_WR);
        HttpAnswer answer = ParseAnswer(connection.ReadUntil("\r\n\r\n", 3s));
        if (answer.Status != 0) ++answered;
        EXPECT_LT(answer.Status, 500) << "request " << i << ": " << request;
    }
    EXPECT_GT(answered, 900);
    EXPECT_GT(server->Counts().BadRequests, 100u);
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes", "Authorization: Bearer " + Token + "\r\n")).Status, 200);
}

TEST_F(ServerTest, ConnectionsAndStreamsPastTheirBoundsAreAnswered503) {
    StartServer(true);
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Connection>(port));
        // Half way into a request: the connection is taken.
        held.back()->Send("GET /api/nodes HTTP/1.1\r\n");
    }
    // Each is a session once the server has taken it up, which a loaded
    // machine may take its time over; then the next is one too many.
    const auto answered = [&](int status) {
        for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;)
            if (Exchange(port, Request("GET", "/api/nodes")).Status == status) return true;
        return false;
    };
    EXPECT_TRUE(answered(503));
    held.clear();
    EXPECT_TRUE(answered(200)) << "the slots freed";

    std::vector<std::unique_ptr<Connection>> streams;
    for (int i = 0; i < 32; ++i) {
        streams.push_back(std::make_unique<Connection>(port));
        streams.back()->Send(Request("GET", "/api/events"));
        ASSERT_EQ(ParseAnswer(streams.back()->ReadUntil("\r\n\r\n")).Status, 200) << i;
    }
    EXPECT_EQ(StatusOf(port, {"GET", "/api/events", 0, 0, 0, 0}, ""), 503);
    // The streams leave the requests their own room.
    EXPECT_EQ(Exchange(port, Request("GET", "/api/nodes")).Status, 200);
    EXPECT_GE(server->Counts().Refused, 2u);
}

TEST_F(ServerTest, IdleAndSlowClientsAreClosedAtTheDeadline) {
    ServerLimits limits;
    limits.Deadline = 300ms;
    StartServer(true, limits);
    Connection idle(port);
    Connection slow(port);
    slow.Send("GET /api/no");  // and never the rest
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
        head = c->ReadUntil("\"event\":\"nodes\"", 5s);
        ASSERT_NE(head.find("data: {\"event\":\"nodes\",\"nodes\":[{\"node\":1,\"name\":\"<img src=x onerror=alert(1)>\",\"online\":true}]}\n\n"),
                  std::string::npos)
            << head;
    }
    std::thread watch([this] { server->Events().Publish(R"({"event":"chat","node":2})" "\n" R"({"second":"line"})"); });
    watch.join();
    for (Connection* c : {&first, &second}) {
        std::string seen = c->ReadUntil("line\"}\n\n", 5s);
        EXPECT_NE(seen.find("data: {\"event\":\"chat\",\"node\":2}\ndata: {\"second\":\"line\"}\n\n"), std::string::npos)
            << seen;
    }
}

TEST_F(ServerTest, EachRequestIsOneLogLineItsTargetEscaped) {
    StartServer();
    Exchange(port, Request("GET", "/a%0a\"b\\c?\xff"));
    Exchange(port, Request("GET", "/api/session"));
    std::lock_guard lock(log_mutex);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("\"GET /a%0a\\x22b\\x5Cc?\\xFF\" 404 "), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("\"GET /api/session\" 200 "), std::string::npos) << log[1];
    for (const std::string& line : log) EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(EventHub, AStreamThatFallsBehindIsDroppedAndTheOthersGoOn) {
    EventHub hub(2);
    int wakes = 0;
    auto slow = hub.Open([&] { ++wakes; });
    auto keeping_up = hub.Open([] {});
    EXPECT_EQ(hub.Open([] {}), nullptr);  // two at most
    for (std::size_t i = 0; i <= EventHub::Backlog; ++i) {
        hub.Publish("{\"n\":" + std::to_string(i) + "}");
        if (i % 10 == 0) keeping_up->Take();
    }
    EXPECT_TRUE(slow->Dropped());
    EXPECT_TRUE(slow->Take().empty());
    EXPECT_FALSE(keeping_up->Dropped());
    EXPECT_EQ(keeping_up->Take().back(), "{\"n\":" + std::to_string(EventHub::Backlog) + "}");
    EXPECT_EQ(wakes, static_cast<int>(EventHub::Backlog) + 1);
    hub.Close(slow);
    EXPECT_NE(hub.Open([] {}), nullptr);
}

TEST(Loopback, OnlyTheMachinesOwnAddressesAre) {
    for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(IsLoopback(address)) << address;
    for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "10.0.0.1", "::ffff:10.0.0.1", "localhost", ""})
        EXPECT_FALSE(IsLoopback(address)) << address;
}

}  // namespace

}  // namespace quill::web
