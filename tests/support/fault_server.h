#pragma once
// Loopback HTTP servers for tests that exercise real sockets.
//
//   TestSupport::FaultServer server;                        // listening on 127.0.0.1 when constructed
//   server.On("POST", "/v1/token", [](const TestSupport::ReceivedRequest& request) {
//       return TestSupport::Reply{200, R"({"access_token":"a"})"};
//   });
//   server.Respond("GET", "/v1/me", 401, R"({"message":"expired"})");
//   server.NeverAnswer("/slow");                            // holds the request until Stop()
//   ... send to server.Url("/v1/token") ...
//   server.Requests();                                      // what arrived, in order
//
// Declare the server before the client under test so the client (and its open connections) goes first.
// Handlers run on the server's threads: keep the state they touch thread-safe.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TestSupport {

struct ReceivedRequest {
    std::string method;
    std::string path;                                // without the query
    std::string query;                               // the raw text after '?', empty when there is none
    std::multimap<std::string, std::string> params;  // decoded query parameters
    // As received, except that httplib drops headers with an empty value (use RawServer to see those).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First header with this name, compared case-insensitively; empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Location
};

using Handler = std::function<Reply(const ReceivedRequest&)>;

// A body that is not JSON, for parse-failure tests.
inline constexpr std::string_view kNotJsonBody = "<html><body>502 Bad Gateway</body></html>";

class FaultServer {
public:
    FaultServer();   // listens on 127.0.0.1 on a free port before returning
    ~FaultServer();  // Stop()
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int Port() const;
    std::string BaseUrl() const;                   // "http://127.0.0.1:<port>"
    std::string Url(std::string_view path) const;  // BaseUrl() + path

    // Routes: method ("GET", "POST", ... or "*" for any) and exact path (or "*" for any); a later
    // registration for the same pair replaces the earlier one. An exact pair wins over a "*" one.
    // Unrouted requests get 404 and are recorded like the others.
    void On(std::string method, std::string path, Handler handler);
    // A fixed reply.
    void Respond(std::string method, std::string path, int status, std::string body,
                 std::string contentType = "application/json");

    // Canned faults, for any method at the path:
    // reads the request, then sends nothing until Stop();
    void NeverAnswer(std::string path);
    // declares Content-Length: declaredBytes, sends sentBytes of body and closes the connection;
    void TruncatedBody(std::string path, std::size_t declaredBytes, std::size_t sentBytes);
    // a 200 chunked body (no Content-Length) of totalBytes;
    void ChunkedBody(std::string path, std::size_t totalBytes);
    // a 200 text/html reply with kNotJsonBody.
    void NotJson(std::string path);

    // Every request received so far, in arrival order (recorded before its handler runs).
    std::vector<ReceivedRequest> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests();
    // Blocks until at least count requests have arrived or maxMilliseconds passed; true when they did.
    bool WaitForRequests(std::size_t count, int maxMilliseconds = 5000) const;

    // Releases held requests and shuts the server down; idempotent.
    void Stop();

    // A loopback port with no listener at the moment of the call: connecting to it is refused.
    static int ClosedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Answers every connection with the same bytes, verbatim, then closes it: for replies a regular
// server will not produce (odd status lines, a connection closed with no reply at all).
class RawServer {
public:
    explicit RawServer(std::string replyBytes);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const;
    std::string Url(std::string_view path) const;
    // Raw text of each request read (head and any Content-Length body), in arrival order.
    std::vector<std::string> Requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace TestSupport
