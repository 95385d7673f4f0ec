/*
 * Two loopback HTTP servers that let tests see how a client copes with bad or missing replies.
 * FaultServer runs httplib and sends each request through one dispatcher, which records it and
 * then runs the handler found for its method and path; handlers can be added while it runs.
 * RawServer works on plain sockets and sends the same fixed bytes to each connection, so a reply
 * need not be valid HTTP. Both serve from background threads, guard the recorded requests with a
 * mutex, and join their thread before their state is destroyed.
 */
#include "support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace TestSupport {
namespace {

// The server writes replies with plain send(); a client that hung up must not kill the test process.
void IgnoreBrokenPipes() {
    // A static's initializer runs once even if several threads arrive together. Ignoring the
    // signal holds for the whole process.
    static const bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

using RawHandler = std::function<void(const ReceivedRequest&, httplib::Response&)>;

// Copies everything out, so that the record outlives httplib's request. `query` keeps the raw text
// after the question mark, while `params` holds the decoded pairs: "a=x%20y" stays so in the first
// and gives "x y" in the second.
ReceivedRequest Convert(const httplib::Request& request) {
    ReceivedRequest received;
    received.method = request.method;
    received.path = request.path;
    const auto mark = request.target.find('?');
    if (mark != std::string::npos) received.query = request.target.substr(mark + 1);
    received.params.insert(request.params.begin(), request.params.end());
    received.headers.assign(request.headers.begin(), request.headers.end());
    received.body = request.body;
    return received;
}

void Apply(const Reply& reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    response.set_content(reply.body, reply.contentType);
}

// Repeats a short pattern so a cut-off point is easy to see in a failure message.
std::string Filler(std::size_t bytes) {
    static const std::string pattern = "0123456789abcdef";
    std::string text;
    // For 20 bytes the loop appends the 16 characters of the pattern and then "0123".
    text.reserve(bytes);
    while (text.size() < bytes) text.append(pattern, 0, std::min(pattern.size(), bytes - text.size()));
    return text;
}

}  // namespace

// Header names compare without regard to case, and the first match wins. An absent header and an
// empty one both give an empty string; HasHeader tells them apart. The sizes are compared first
// because a string_view need not end in a null.
std::string ReceivedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return {};
}

bool ReceivedRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.size() == name.size() &&
               strncasecmp(header.first.data(), name.data(), name.size()) == 0;
    });
}

// State shared by the test's thread and httplib's workers. `mutex` guards the requests, the routes
// and both stop flags.
struct FaultServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    int listenSocket = -1;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // a request arrived, or the server is stopping
    std::vector<ReceivedRequest> requests;
    std::map<std::pair<std::string, std::string>, RawHandler> routes;
    bool stopping = false;
    bool stopped = false;

    // The most specific route wins: exact, then any method on this path, then this method on any
    // path, then the catch-all. With ("*", "/a") and ("GET", "*") registered, GET /a takes the
    // first. The caller must hold the mutex; the handler is returned as a copy that can run after
    // the lock is released.
    RawHandler Find(const std::string& method, const std::string& path) const {
        for (const auto& key : {std::pair{method, path}, std::pair<std::string, std::string>{"*", path},
                                std::pair<std::string, std::string>{method, "*"},
                                std::pair<std::string, std::string>{"*", "*"}}) {
            auto found = routes.find(key);
            if (found != routes.end()) return found->second;
        }
        return {};
    }

    // The request is recorded before its handler runs, so a test can wait for one that will not be
    // answered.
    void Dispatch(const httplib::Request& request, httplib::Response& response) {
        ReceivedRequest received = Convert(request);
        RawHandler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(received);
            handler = Find(received.method, received.path);
        }
        // The lock is already released here, and must be: NeverAnswer's handler takes the same
        // mutex, and a slow handler would block the other requests.
        changed.notify_all();
        if (!handler) {
            // The body names the method and path, so a missing route shows up in the test's
            // failure message.
            response.status = 404;
            response.set_content("no handler for " + received.method + " " + received.path, "text/plain");
            return;
        }
        handler(received, response);
    }

    // A second registration for the same method and path replaces the first, also while the server
    // runs.
    void Route(std::string method, std::string path, RawHandler handler) {
        std::lock_guard lock(mutex);
        routes[{std::move(method), std::move(path)}] = std::move(handler);
    }
};

FaultServer::FaultServer() : impl_(std::make_unique<Impl>()) {
    IgnoreBrokenPipes();
    auto& server = impl_->server;
    // Enough workers that idle keep-alive connections never starve waiting requests, and short
    // keep-alive and read limits so Stop() is not held up by connections a client left open.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(2, 0);
    server.set_write_timeout(2, 0);
    // The plain pointer stays valid because Stop() joins the server's thread before Impl is
    // destroyed.
    auto dispatch = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
        impl->Dispatch(request, response);
    };
    // Each pattern takes all paths, since the choice is made in Dispatch. httplib sends HEAD
    // through the Get handlers too, but it is recorded as HEAD and so does not match a "GET"
    // route.
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    server.Put(".*", dispatch);
    server.Patch(".*", dispatch);
    server.Delete(".*", dispatch);
    server.Options(".*", dispatch);

    // Setting this callback replaces httplib's default one, so the default is called by hand. The
    // socket is kept for the second listen() below.
    server.set_socket_options([impl = impl_.get()](int socket) {
        httplib::default_socket_options(socket);
        impl->listenSocket = socket;
    });

    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("FaultServer: cannot bind a loopback port");
    // httplib listens with a backlog of 5; a burst of connections beyond that loses SYNs and waits for
    // the 1 s retransmit. Listening again only widens the queue.
    ::listen(impl_->listenSocket, SOMAXCONN);
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() is a no-op until the listen loop runs, so do not hand the server out before that.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The destructor does not run when a constructor throws, and destroying a thread that was not
    // joined ends the process, so Stop() is called here.
    if (!server.is_running()) {
        Stop();
        throw std::runtime_error("FaultServer: listener did not start");
    }
}

FaultServer::~FaultServer() {
    Stop();
}

int FaultServer::Port() const {
    return impl_->port;
}

std::string FaultServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FaultServer::Url(std::string_view path) const {
    return BaseUrl() + std::string(path);
}

// Wraps a handler that returns a Reply into the raw form the routes hold. The handler runs on a
// worker thread, so whatever it captures must bear that.
void FaultServer::On(std::string method, std::string path, Handler handler) {
    impl_->Route(std::move(method), std::move(path),
                 [handler = std::move(handler)](const ReceivedRequest& request, httplib::Response& response) {
                     Apply(handler(request), response);
                 });
}

void FaultServer::Respond(std::string method, std::string path, int status, std::string body,
                          std::string contentType) {
    Reply reply{status, std::move(body), std::move(contentType), {}};
    // The handler keeps its own copy of the reply and gives the same one to each request.
    On(std::move(method), std::move(path), [reply](const ReceivedRequest&) { return reply; });
}

void FaultServer::NeverAnswer(std::string path) {
    impl_->Route("*", std::move(path),
                 [impl = impl_.get()](const ReceivedRequest&, httplib::Response& response) {
                     std::unique_lock lock(impl->mutex);
                     // Each arriving request also signals `changed`, so the condition looks at
                     // `stopping` alone. Until Stop() the handler holds one of the 64 workers.
                     impl->changed.wait(lock, [impl] { return impl->stopping; });
                     // By now the server is stopping; the status only lets the handler end
                     // normally.
                     response.status = 503;
                 });
}

void FaultServer::TruncatedBody(std::string path, std::size_t declaredBytes, std::size_t sentBytes) {
    impl_->Route("*", std::move(path),
                 [declaredBytes, sentBytes](const ReceivedRequest&, httplib::Response& response) {
                     response.status = 200;
                     // The declared length goes out as Content-Length. With 1000 declared and 100
                     // sent, the client still expects 900 bytes when the connection closes.
                     // sentBytes must be the smaller for the body to be cut short.
                     response.set_content_provider(
                         declaredBytes, "application/json",
                         [sentBytes](std::size_t, std::size_t, httplib::DataSink& sink) {
                             const std::string part = Filler(sentBytes);
                             sink.write(part.data(), part.size());
                             return false;  // cancels the reply: httplib closes the connection
                         });
                 });
}

void FaultServer::ChunkedBody(std::string path, std::size_t totalBytes) {
    impl_->Route("*", std::move(path), [totalBytes](const ReceivedRequest&, httplib::Response& response) {
        response.status = 200;
        // A chunked reply has no Content-Length. httplib calls the provider again with the bytes
        // sent so far: a total of 40000 goes out as 16384, 16384 and 7232, and the next call ends
        // the reply. As 16384 is a multiple of 16, the filler pattern runs on unbroken between
        // pieces.
        response.set_chunked_content_provider(
            "application/json", [totalBytes](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= totalBytes) {
                    sink.done();
                    return true;
                }
                const std::string piece = Filler(std::min<std::size_t>(16 * 1024, totalBytes - offset));
                return sink.write(piece.data(), piece.size());
            });
    });
}

void FaultServer::NotJson(std::string path) {
    // The status is 200, so a client can notice the trouble only from the content type or by
    // parsing the body.
    Respond("*", std::move(path), 200, std::string(kNotJsonBody), "text/html");
}

// Returns a copy, since workers may add requests while the caller reads.
std::vector<ReceivedRequest> FaultServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t FaultServer::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void FaultServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// `count` is the total since the start or the last ClearRequests(), not the number of new ones:
// with 2 recorded, waiting for 2 returns at once. False means the time ran out.
bool FaultServer::WaitForRequests(std::size_t count, int maxMilliseconds) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(maxMilliseconds),
                                   [&] { return impl_->requests.size() >= count; });
}

// The first call does the work and later ones return at once, so a test may stop the server before
// the destructor does.
void FaultServer::Stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
        impl_->stopping = true;
    }
    // Handlers blocked in NeverAnswer must wake before the join: httplib's listen loop waits for
    // its workers when it ends, and a sleeping one would hold it forever.
    impl_->changed.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int FaultServer::ClosedPort() {
    // Bind without listening to learn a free port, then give it back: nobody accepts there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("ClosedPort: socket failed");
    // The zeroed port asks the system to choose a free one; getsockname then reports which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("ClosedPort: bind failed");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// ---------------------------------------------------------------------------------------------

struct RawServer::Impl {
    // Set before the thread starts and not changed after, so it is read without the mutex.
    std::string reply;
    int listener = -1;
    int port = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<std::string> requests;

    // Waits for input, giving up when stopping or after a generous quiet spell.
    bool Readable(int fd) const {
        // Polls in slices of 20 ms, so a stop is noticed quickly; 250 empty slices make up the 5
        // seconds. An interrupted poll counts as a slice.
        for (int waited = 0; waited < 5000 && !stopping; waited += 20) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, 20);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Reads the head and a Content-Length body so closing later does not reset the connection.
    std::string ReadRequest(int fd) const {
        std::string text;
        // npos means the length is not known yet, so reading goes on until the head is complete.
        std::size_t wanted = std::string::npos;
        char buffer[4096];
        while (text.size() < wanted && Readable(fd)) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            const auto headEnd = text.find("\r\n\r\n");
            if (wanted == std::string::npos && headEnd != std::string::npos) {
                std::size_t body = 0;
                std::string head = text.substr(0, headEnd);
                // Field names may come in any case, so a lowercased copy is searched; the recorded
                // text keeps its own.
                std::transform(head.begin(), head.end(), head.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                const auto field = head.find("\r\ncontent-length:");
                // "\r\ncontent-length:" is 17 characters long, and strtoul skips the blank after
                // it. The leading line break keeps a longer field name with the same ending from
                // matching. Without the field the body counts as empty.
                if (field != std::string::npos) body = std::strtoul(head.c_str() + field + 17, nullptr, 10);
                // A head of 60 characters with a 10-byte body gives 60 + 4 + 10 = 74 bytes, the 4
                // being the blank line.
                wanted = headEnd + 4 + body;
            }
        }
        return text;
    }

    // Recorded before the reply is sent, so a client that has its answer can count on finding its
    // request in Requests(). An incomplete request is recorded and answered as well.
    void Serve(int fd) {
        std::string request = ReadRequest(fd);
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
        }
        std::size_t sent = 0;
        // send() may take only part of the bytes, so the rest is offered again until the reply is
        // out or the client is gone.
        while (sent < reply.size()) {
            const ssize_t wrote = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<std::size_t>(wrote);
        }
        // Half-close, then wait for the client to hang up, so the reply is not lost to a reset.
        ::shutdown(fd, SHUT_WR);
        char sink[1024];
        // What still arrives is thrown away. The loop ends when the client closes, when input
        // stays away too long, or on a stop.
        while (Readable(fd) && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
    }

    // Connections are served one after another on this thread; others wait in the listen queue.
    // Polling first keeps accept() from blocking past a stop.
    void Run() {
        while (!stopping) {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) Serve(fd);
        }
    }
};

// An empty reply makes the server read the request and close without sending a byte.
RawServer::RawServer(std::string replyBytes) : impl_(std::make_unique<Impl>()) {
    IgnoreBrokenPipes();
    impl_->reply = std::move(replyBytes);
    impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (impl_->listener < 0) throw std::runtime_error("RawServer: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(impl_->listener, 64) != 0 ||
        ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(impl_->listener);
        throw std::runtime_error("RawServer: cannot listen on loopback");
    }
    impl_->port = ntohs(address.sin_port);
    // Started last, because Run() uses the listener and the reply at once.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

RawServer::~RawServer() {
    impl_->stopping = true;
    // The listener is closed only after the join, as the thread may still be polling it.
    if (impl_->thread.joinable()) impl_->thread.join();
    ::close(impl_->listener);
}

int RawServer::Port() const {
    return impl_->port;
}

std::string RawServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

// A copy taken under the lock, as the serving thread may be adding to the list.
std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

}  // namespace TestSupport
