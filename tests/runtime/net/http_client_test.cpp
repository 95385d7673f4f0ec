/*
 * Drives the HTTP client against local servers that the tests set up themselves, and checks what
 * the finished exchanges hold: status, body, error text and headers. Send returns an exchange
 * without waiting for the reply. Requests refused on their address or headers come back already
 * done, while the others are brought to their end by Finish or by repeated Wait calls on the
 * client. An HTTP error reply keeps its status and body beside an error text, whereas a transport
 * failure leaves status 0. Servers are created before the clients that talk to them, because their
 * addresses are known only at run time.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/net/http_test_util.h"
#include "support/fault_server.h"

namespace Engine::Http {
namespace {

using HttpTest::Finish;
using TestSupport::FaultServer;
using TestSupport::RawServer;
using TestSupport::ReceivedRequest;
using TestSupport::Reply;

// Limits of a few seconds, so a test whose server stalls fails soon. Tests about timeouts or body
// size start from these settings and lower a single field.
Settings Quick() {
    Settings settings;
    settings.connectTimeoutSeconds = 2;
    settings.requestTimeoutSeconds = 10;
    return settings;
}

// Leaves the method at Request's default, which reaches the servers below as GET.
Request Get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

TEST(HttpClient, ReportsStatusBodyAndErrorText) {
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    // The 2xx replies have no error text; the others get the status number and reason phrase. The
    // body is kept either way, so a caller can still read the server's own message from a 400 or
    // 409.
    const std::vector<Case> cases = {
        {200, R"({"id":"u1"})", ""},
        {201, R"({"created":true})", ""},
        {204, "", ""},
        {400, R"({"message":"amount must be positive"})", "400 Bad Request"},
        {401, R"({"message":"token expired"})", "401 Unauthorized"},
        {403, R"({"message":"no"})", "403 Forbidden"},
        {404, "not here", "404 Not Found"},
        {409, R"({"message":"already claimed"})", "409 Conflict"},
        {500, "oops", "500 Internal Server Error"},
        {502, "", "502 Bad Gateway"},
        {503, "busy", "503 Service Unavailable"},
    };
    FaultServer server;
    for (const Case& c : cases)
        server.Respond("GET", "/status/" + std::to_string(c.status), c.status, c.body);
    Client client(Quick());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto exchange = client.Send(Get(server.Url("/status/" + std::to_string(c.status))));
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Status(), c.status);
        EXPECT_EQ(exchange->Error(), c.error);
        EXPECT_EQ(exchange->Body(), c.body);
    }
    // Finished exchanges leave the client's count even though the test has held their handles.
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClient, TakesTheReasonPhraseFromTheStatusLineOrTheTable) {
    struct Case {
        std::string statusLine;
        std::string error;
    };
    // A phrase sent by the server wins, so 409 reads "Already Claimed" and not the table's
    // "Conflict". An empty or absent phrase falls back to the table. A phrase that is a lone
    // control character is not empty, so it is escaped and the table is not used. Long phrases are
    // cut at 100 characters plus dots.
    const std::vector<Case> cases = {
        {"HTTP/1.1 401 Unauthorized", "401 Unauthorized"},
        {"HTTP/1.1 401 ", "401 Unauthorized"},
        {"HTTP/1.1 404", "404 Not Found"},
        {"HTTP/1.0 500 ", "500 Internal Server Error"},
        {"HTTP/1.1 409 Already Claimed", "409 Already Claimed"},
        {"HTTP/1.1 200 Fine", ""},
        // The server's text is made printable and cut before anything can log or show it.
        {"HTTP/1.1 400 \x1b[2J\x1b]0;owned\x07Pay here", "400 \\x1b[2J\\x1b]0;owned\\x07Pay here"},
        {"HTTP/1.1 403 " + std::string(5000, 'A'), "403 " + std::string(100, 'A') + "..."},
        {"HTTP/1.1 404 \x1b", "404 \\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine);
        // The raw server sends these bytes as they stand, which allows status lines a proper
        // server would not produce. Content-Length must stay equal to the length of "hello", or
        // the reply would count as cut short.
        RawServer server(c.statusLine + "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        Client client(Quick());
        auto exchange = client.Send(Get(server.Url("/v1/me")));
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Error(), c.error);
        EXPECT_EQ(exchange->Body(), "hello");
    }
}

TEST(HttpClient, ReplyHeaderValuesArePrintable) {
    RawServer server("HTTP/1.1 302 Found\r\nLocation: /next\x1b[0m\x9b\r\nBad Name: x\r\nX-Long: " +
                     std::string(20000, 'v') + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    Client client(Quick());
    auto exchange = client.Send(Get(server.Url("/v1/me")));
    ASSERT_TRUE(Finish(client, exchange));
    // The lone byte 0x9b is not valid UTF-8, so it is escaped just like the control character
    // before it.
    EXPECT_EQ(exchange->Header("Location"), "/next\\x1b[0m\\x9b");
    EXPECT_EQ(exchange->Header("Bad Name"), "") << "a name that is not a token is no header";
    // Values are cut at 8192 characters and the three dots come on top, so 20000 becomes 8195.
    EXPECT_EQ(exchange->Header("X-Long").size(), 8192u + 3);
}

TEST(HttpClient, DescribesTransportFailures) {
    // Address and expected text are functions because the port is not known until the loop has
    // created that case's server.
    struct Case {
        std::string name;
        Settings settings;
        // Arranges the fault and returns the address to request.
        std::function<std::string(FaultServer&)> arrange;
        // The whole error text for that address.
        std::function<std::string(const std::string& url)> error;
    };
    Settings small = Quick();
    // Each oversized case exceeds this: 4096 and 1025 bytes with a declared length, and 256 KiB in
    // chunks.
    small.maxBodyBytes = 1024;
    Settings impatient = Quick();
    // The number shows up in the expected "timed out after 0.3 s", so the two must change
    // together.
    impatient.requestTimeoutSeconds = 0.3;
    const std::vector<Case> cases = {
        {"connection refused", Quick(),
         [](FaultServer&) {
             // Nothing listens on this port, so the connection attempt itself is turned down.
             return "http://127.0.0.1:" + std::to_string(FaultServer::ClosedPort()) + "/v1/me";
         },
         [](const std::string& url) { return "connection refused: " + url; }},
        {"never answers", impatient,
         [](FaultServer& s) {
             s.NeverAnswer("/v1/me");
             return s.Url("/v1/me");
         },
         [](const std::string& url) { return "timed out after 0.3 s: " + url; }},
        {"truncated body", Quick(),
         [](FaultServer& s) {
             // Announces 1000 bytes and sends 100; both numbers come back in the error text.
             s.TruncatedBody("/v1/me", 1000, 100);
             return s.Url("/v1/me");
         },
         [](const std::string& url) { return "reply cut short: got 100 of 1000 bytes: " + url; }},
        {"oversized with Content-Length", small,
         [](FaultServer& s) {
             s.Respond("GET", "/big", 200, std::string(4096, 'x'));
             return s.Url("/big");
         },
         [](const std::string& url) { return "reply larger than 1024 bytes: " + url; }},
        {"oversized error reply", small,
         [](FaultServer& s) {
             // One byte over the limit. The size failure takes the place of the HTTP error, so the
             // caller sees status 0 and not "500 Internal Server Error".
             s.Respond("GET", "/big", 500, std::string(1025, 'x'));
             return s.Url("/big");
         },
         [](const std::string& url) { return "reply larger than 1024 bytes: " + url; }},
        {"oversized chunked", small,
         [](FaultServer& s) {
             // A chunked reply does not state its length up front, so the limit has to be applied
             // while the bytes arrive.
             s.ChunkedBody("/stream", 256 * 1024);
             return s.Url("/stream");
         },
         [](const std::string& url) { return "reply larger than 1024 bytes: " + url; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server;
        const std::string url = c.arrange(server);
        Client client(c.settings);
        auto exchange = client.Send(Get(url));
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Error(), c.error(url));
        // Status is 0 and the body empty even where the server had already sent a 200 and part of
        // the data, so a partial reply cannot pass for a whole one.
        EXPECT_EQ(exchange->Status(), 0);
        EXPECT_EQ(exchange->Body(), "");
        EXPECT_EQ(client.InFlight(), 0u);
    }
}

TEST(HttpClient, ConnectionClosedWithoutAReplyFails) {
    RawServer server("");
    Client client(Quick());
    const std::string url = server.Url("/v1/me");
    auto exchange = client.Send(Get(url));
    ASSERT_TRUE(Finish(client, exchange));
    // The wording is left open here; what counts is that there is an error and that it names the
    // address.
    EXPECT_NE(exchange->Error(), "");
    EXPECT_NE(exchange->Error().find(url), std::string::npos) << exchange->Error();
    EXPECT_EQ(exchange->Status(), 0);
}

TEST(HttpClient, BodiesUpToTheLimitArriveWhole) {
    Settings settings = Quick();
    // The limit is inclusive: a reply of exactly 65536 bytes must arrive whole, both with a
    // declared length and in chunks.
    settings.maxBodyBytes = 64 * 1024;
    FaultServer server;
    const std::string exact(settings.maxBodyBytes, 'y');
    server.Respond("GET", "/exact", 200, exact);
    server.ChunkedBody("/stream", settings.maxBodyBytes);
    Client client(settings);

    auto whole = client.Send(Get(server.Url("/exact")));
    // Both transfers are under way at once, and finishing the first must not disturb the second.
    auto chunked = client.Send(Get(server.Url("/stream")));
    ASSERT_TRUE(Finish(client, whole));
    ASSERT_TRUE(Finish(client, chunked));
    EXPECT_EQ(whole->Error(), "");
    EXPECT_EQ(whole->Body(), exact);
    EXPECT_EQ(chunked->Error(), "");
    ASSERT_EQ(chunked->Body().size(), settings.maxBodyBytes);
    // The streamed data repeats sixteen hex digits, so characters 17 to 20 are "0123" again; this
    // shows the chunks joined in order without gaps.
    EXPECT_EQ(chunked->Body().substr(0, 20), "0123456789abcdef0123");
}

TEST(HttpClient, TimeoutIsReportedOnceAndNotRetried) {
    Settings settings = Quick();
    settings.requestTimeoutSeconds = 0.2;
    FaultServer server;
    server.NeverAnswer("/hold");
    Client client(settings);
    auto exchange = client.Send(Get(server.Url("/hold")));
    ASSERT_TRUE(Finish(client, exchange));
    const std::string first = exchange->Error();
    EXPECT_EQ(first, "timed out after 0.2 s: " + server.Url("/hold"));
    // Keeps driving the client after the failure. A retry would then show as a second request at
    // the server, and a second report as a changed error text.
    for (int round = 0; round < 20; ++round) client.Wait(10);
    EXPECT_EQ(exchange->Error(), first);
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(HttpClient, PlainHttpOnlyToLoopback) {
    const std::string closed = std::to_string(FaultServer::ClosedPort());
    struct Refused {
        std::string url;
        std::string error;
    };
    const std::vector<Refused> refused = {
        {"http://example.com/v1/me", "plain http is allowed only to loopback hosts, use https: "},
        {"http://10.0.0.1/v1/me", "plain http is allowed only to loopback hosts, use https: "},
        {"http://127.0.0.1.example.com/", "plain http is allowed only to loopback hosts, use https: "},
        {"http://localhost.example.com/", "plain http is allowed only to loopback hosts, use https: "},
        {"http://127.0.0.1@example.com/", "plain http is allowed only to loopback hosts, use https: "},
        {"http://[::2]/", "plain http is allowed only to loopback hosts, use https: "},
        {"ftp://127.0.0.1/file", "unsupported scheme 'ftp' (only http and https): "},
        {"file:///etc/passwd", "unsupported scheme 'file' (only http and https): "},
    };
    Client client(Quick());
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.url);
        auto exchange = client.Send(Get(c.url));
        // Done before any Poll: nothing went to the network.
        EXPECT_TRUE(exchange->Done());
        EXPECT_EQ(exchange->Error(), c.error + c.url);
        EXPECT_EQ(exchange->Status(), 0);
        EXPECT_EQ(client.InFlight(), 0u);
    }
    for (const char* malformed : {"not an address", "", "http://"}) {
        SCOPED_TRACE(malformed);
        auto exchange = client.Send(Get(malformed));
        EXPECT_TRUE(exchange->Done());
        // The detail inside the parentheses is left open, so only the beginning is compared.
        EXPECT_EQ(exchange->Error().rfind("bad address (", 0), 0u) << exchange->Error();
    }
    // The whole 127.x.x.x block is loopback, not just 127.0.0.1. Both addresses pass the check and
    // go to the network, so they are not done at once; the refused connection that follows shows a
    // real attempt was made.
    for (const std::string& url : {"http://127.0.0.1:" + closed + "/", "http://127.3.2.1:" + closed + "/"}) {
        SCOPED_TRACE(url);
        auto exchange = client.Send(Get(url));
        EXPECT_FALSE(exchange->Done());
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Error(), "connection refused: " + url);
    }
}

TEST(HttpClient, LocalhostReachesALoopbackServer) {
    FaultServer server;
    server.Respond("GET", "/ok", 200, "fine");
    Client client(Quick());
    // Written out by hand so that the host is a name, which must pass the loopback check and then
    // resolve to the local server.
    auto exchange = client.Send(Get("http://localhost:" + std::to_string(server.Port()) + "/ok"));
    ASSERT_TRUE(Finish(client, exchange));
    EXPECT_EQ(exchange->Error(), "");
    EXPECT_EQ(exchange->Body(), "fine");
}

TEST(HttpClient, DoesNotFollowRedirects) {
    struct Case {
        int status;
        std::string location;
        std::string error;
    };
    FaultServer server;
    // Answers any method with a 200 and its own text, so a redirect that was followed would show
    // up in the status, the body and the list of requests.
    server.Respond("*", "/target", 200, "followed");
    const std::vector<Case> cases = {
        {302, "/target", "302 Found"},
        {301, server.Url("/target"), "301 Moved Permanently"},
        {307, "/target", "307 Temporary Redirect"},
        {308, "/target", "308 Permanent Redirect"},
    };
    Client client(Quick());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Emptied for each case, so the single request expected below belongs to this round.
        server.ClearRequests();
        // The case is captured by copy because the server was declared before the table and
        // outlives it, handler included.
        server.On("*", "/moved", [c](const ReceivedRequest&) {
            return Reply{c.status, "moved", "text/plain", {{"Location", c.location}}};
        });
        auto exchange = client.Send(Get(server.Url("/moved")));
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Status(), c.status);
        EXPECT_EQ(exchange->Error(), c.error);
        EXPECT_EQ(exchange->Body(), "moved");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/moved");
    }
}

TEST(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
    struct Case {
        std::string method;
        // No body and an empty body are different inputs: nullopt against "".
        std::optional<std::string> body;
        std::string sentMethod;
    };
    // A GET that carries a body goes out as POST; the other combinations keep their method. The
    // last body, 200 KiB, is large enough that it is unlikely to leave in a single write.
    const std::vector<Case> cases = {
        {"GET", std::nullopt, "GET"},
        {"GET", R"({"amount":5,"note":"caf\u00e9"})", "POST"},
        {"POST", std::nullopt, "POST"},
        {"POST", "", "POST"},
        {"PUT", R"({"name":"x"})", "PUT"},
        {"PATCH", R"({"name":"y"})", "PATCH"},
        {"DELETE", std::nullopt, "DELETE"},
        {"DELETE", R"({"why":"z"})", "DELETE"},
        {"POST", std::string(200 * 1024, 'b'), "POST"},
    };
    FaultServer server;
    server.Respond("*", "/v1/items", 200, "{}");
    Client client(Quick());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + (c.body ? std::to_string(c.body->size()) : "no body"));
        server.ClearRequests();
        Request request;
        request.method = c.method;
        request.url = server.Url("/v1/items?page=2&sort=name%20asc");
        request.headers = {{"Content-Type", "application/json;charset=UTF-8"},
                           {"Authorization", "Bearer abc.def"}};
        request.body = c.body;
        auto exchange = client.Send(request);
        // Sent() already shows the method after that change, straight after Send and before any
        // reply.
        EXPECT_EQ(exchange->Sent().method, c.sentMethod);
        EXPECT_EQ(exchange->Sent().url, request.url);
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Error(), "");

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const ReceivedRequest& got = requests[0];
        EXPECT_EQ(got.method, c.sentMethod);
        EXPECT_EQ(got.path, "/v1/items");
        // The query travels exactly as written, with %20 still encoded; the decoded form appears
        // only in the server's parsed params.
        EXPECT_EQ(got.query, "page=2&sort=name%20asc");
        EXPECT_EQ(got.params.find("sort")->second, "name asc");
        EXPECT_EQ(got.Header("Content-Type"), "application/json;charset=UTF-8");
        // Looked up in lower case on purpose, as header names ignore case.
        EXPECT_EQ(got.Header("authorization"), "Bearer abc.def");
        // HTTP lets a client announce a body with Expect: 100-continue and wait for a go-ahead,
        // which costs time when the server does not answer it. No request here may do that, the
        // 200 KiB one included.
        EXPECT_FALSE(got.HasHeader("Expect"));
        EXPECT_EQ(got.body, c.body.value_or(""));
    }
}

TEST(HttpClient, SendsHeadersWithEmptyValues) {
    // The httplib server drops empty header values, so look at the raw request.
    RawServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    Client client(Quick());
    Request request = Get(server.Url("/v1/me"));
    request.headers = {{"X-Empty", ""}, {"X-Full", "1"}};
    auto exchange = client.Send(request);
    ASSERT_TRUE(Finish(client, exchange));
    EXPECT_EQ(exchange->Error(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Searching with the line breaks on both sides matches the complete header line: nothing
    // follows the colon, not even a space.
    EXPECT_NE(requests[0].find("\r\nX-Empty:\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nX-Full: 1\r\n"), std::string::npos) << requests[0];
}

TEST(HttpClient, RefusesHeadersThatWouldSplitTheRequest) {
    FaultServer server;
    Client client(Quick());
    // Three ways to break a header: a line break inside the value, one inside the name, and an
    // empty name. The first would reach the server as an extra header, X-Injected.
    for (const Headers& headers :
         std::vector<Headers>{{{"X-A", "1\r\nX-Injected: 2"}}, {{"X-A\nB", "1"}}, {{"", "1"}}}) {
        Request request = Get(server.Url("/v1/me"));
        request.headers = headers;
        auto exchange = client.Send(request);
        EXPECT_TRUE(exchange->Done());
        EXPECT_EQ(exchange->Error().rfind("malformed header", 0), 0u) << exchange->Error();
    }
    // The refusal comes before any connection, so the server has seen nothing from the three
    // tries.
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(HttpClient, ManyConcurrentRequestsEachGetTheirOwnReply) {
    constexpr int kCount = 40;
    FaultServer server;
    // The reply repeats the number from the query, so two replies swapped between exchanges would
    // be noticed.
    server.On("GET", "/echo", [](const ReceivedRequest& request) {
        return Reply{200, "reply " + request.params.find("i")->second, "text/plain", {}};
    });
    Client client(Quick());
    std::vector<ExchangePtr> exchanges;
    for (int i = 0; i < kCount; ++i)
        exchanges.push_back(client.Send(Get(server.Url("/echo?i=" + std::to_string(i)))));
    // Send does not wait, so all 40 are in flight before the first Wait.
    EXPECT_EQ(client.InFlight(), static_cast<std::size_t>(kCount));
    // The cap on rounds turns a stuck transfer into a failed assertion rather than an endless
    // loop.
    for (int round = 0; round < 3000 && client.InFlight() > 0; ++round) client.Wait(10);
    ASSERT_EQ(client.InFlight(), 0u);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(exchanges[i]->Done());
        EXPECT_EQ(exchanges[i]->Error(), "");
        EXPECT_EQ(exchanges[i]->Body(), "reply " + std::to_string(i));
    }
    EXPECT_EQ(server.RequestCount(), static_cast<std::size_t>(kCount));
}

TEST(HttpClient, DestroyingTheClientEndsTransfersInFlight) {
    FaultServer server;
    server.NeverAnswer("/hold");
    // Held by pointer so that the test can destroy the client while its transfers are still open.
    auto client = std::make_unique<Client>(Quick());
    std::vector<ExchangePtr> kept;
    for (int i = 0; i < 3; ++i) kept.push_back(client->Send(Get(server.Url("/hold"))));
    client->Send(Get(server.Url("/hold")));  // dropped by the caller while in flight
    // Waits until the server has received all four requests, so the shutdown below hits transfers
    // that have really started.
    for (int round = 0; round < 500 && server.RequestCount() < 4; ++round) client->Wait(10);
    ASSERT_EQ(server.RequestCount(), 4u);
    // Counts the exchange whose handle was dropped too: the client keeps a transfer going without
    // the caller holding on to it.
    EXPECT_EQ(client->InFlight(), 4u);
    client.reset();
    // The handles outlive the client. They must come out done and with an error, or code waiting
    // on Done() would wait forever.
    for (const auto& exchange : kept) {
        EXPECT_TRUE(exchange->Done());
        EXPECT_EQ(exchange->Error(), "cancelled, the HTTP client shut down: " + server.Url("/hold"));
        EXPECT_EQ(exchange->Status(), 0);
    }
}

TEST(HttpClient, DefaultClientServesTheFreeSend) {
    // The default client is shared by the whole process, so the earlier one is remembered and put
    // back at the end.
    Client* const previous = DefaultClient();
    SetDefaultClient(nullptr);
    // With no default client there is nothing to send with, so the free Send returns an exchange
    // that is already done with an error, not a null pointer.
    auto without = Send(Get("http://127.0.0.1:1/v1/me"));
    EXPECT_TRUE(without->Done());
    EXPECT_EQ(without->Error(), "no HTTP client");

    FaultServer server;
    server.Respond("GET", "/v1/me", 200, R"({"id":"u1"})");
    {
        Client client(Quick());
        SetDefaultClient(&client);
        EXPECT_EQ(DefaultClient(), &client);
        auto exchange = Send(Get(server.Url("/v1/me")));
        ASSERT_TRUE(Finish(client, exchange));
        EXPECT_EQ(exchange->Error(), "");
        EXPECT_EQ(exchange->Body(), R"({"id":"u1"})");
    }
    // Destroying the client also cleared it as the default, so no dangling pointer is left for the
    // next free Send.
    EXPECT_EQ(DefaultClient(), nullptr);
    SetDefaultClient(previous);
}

TEST(HttpClient, FaultServerCannedReplies) {
    FaultServer server;
    server.NotJson("/page");
    Client client(Quick());
    auto page = client.Send(Get(server.Url("/page")));
    // No route was set for this path, so the server answers 404 and still counts the request,
    // which makes two in all.
    auto unrouted = client.Send(Get(server.Url("/nowhere")));
    ASSERT_TRUE(Finish(client, page));
    ASSERT_TRUE(Finish(client, unrouted));
    // The client does not judge content: a 200 whose body is not JSON is no error at this level.
    EXPECT_EQ(page->Error(), "");
    EXPECT_EQ(page->Body(), TestSupport::kNotJsonBody);
    EXPECT_EQ(unrouted->Error(), "404 Not Found");
    EXPECT_EQ(server.RequestCount(), 2u);
}

}  // namespace
}  // namespace Engine::Http

namespace {

TEST(HttpClientHeaders, TheFinalReplysHeadersCanBeRead) {
    TestSupport::FaultServer server;
    server.On("GET", "/moved", [](const TestSupport::ReceivedRequest&) {
        TestSupport::Reply reply;
        reply.status = 302;
        reply.headers = {{"Location", "com.calvora.trundlo://done?code=abc"}};
        return reply;
    });
    // Uses default settings, unlike the tests above.
    Engine::Http::Client client;
    Engine::Http::Request request;
    request.url = server.Url("/moved");
    const auto exchange = client.Send(request);
    // Stops as soon as the exchange is done; the cap of 500 rounds makes a stuck request fail at
    // the assertion below.
    for (int i = 0; i < 500 && !exchange->Done(); ++i) client.Wait(10);
    ASSERT_TRUE(exchange->Done());
    EXPECT_EQ(exchange->Status(), 302);
    // The lookup ignores case in both directions. The address arrives unchanged although its
    // scheme is one the client would refuse to request, because a redirect is handed to the caller
    // and not followed.
    EXPECT_EQ(exchange->Header("location"), "com.calvora.trundlo://done?code=abc");
    EXPECT_EQ(exchange->Header("LOCATION"), "com.calvora.trundlo://done?code=abc");
    // A header that was not sent reads as an empty string, so callers cannot tell it from one sent
    // empty.
    EXPECT_EQ(exchange->Header("X-Missing"), "");
}

}  // namespace
