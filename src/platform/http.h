#pragma once
// HTTP requests advanced by the engine's frame loop: no threads, no blocking.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Http {

using Headers = std::map<std::string, std::string>;

struct Request {
    // A request with a body and the default "GET" goes out as POST; any other method is sent as named.
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // The bound on this reply's body (a download of known size); 0 keeps the client's setting.
    std::size_t maxBodyBytes = 0;
};

struct Settings {
    double connectTimeoutSeconds = 10;
    double requestTimeoutSeconds = 30;
    std::size_t maxBodyBytes = 1 << 20;
    // A PEM bundle for private wallets and tests; empty means the system's trust store.
    std::string caBundle;
};

// One request: in flight until Done(), then Error() is empty on success.
class Exchange {
public:
    virtual ~Exchange() = default;
    virtual bool Done() const = 0;
    // Empty for a 2xx reply; "<status> <reason phrase>" for an HTTP error status (a 3xx included, since
    // redirects are not followed); otherwise a description of the transport failure.
    virtual const std::string& Error() const = 0;
    // The reply body, also for error statuses; empty after a transport failure.
    virtual const std::string& Body() const = 0;
    // The HTTP status code; 0 while in flight and after a transport failure.
    virtual long Status() const = 0;
    // The request as it went out (method resolved: a body turns the default GET into POST).
    virtual const Request& Sent() const = 0;
    // A header of the final reply (a redirect's Location, say), by case-insensitive name; empty when
    // absent or when the request failed before a reply.
    virtual std::string Header(std::string_view name) const = 0;
    // The bytes of the reply body received so far, also while in flight (a download's progress).
    virtual std::size_t BytesReceived() const = 0;
};
using ExchangePtr = std::shared_ptr<const Exchange>;

// Runs transfers side by side on the caller's thread. Nothing happens between calls: Poll() (once per
// frame) moves every transfer on and completes the finished ones. Plain http:// is accepted only for
// loopback hosts; https certificates are always verified.
class Client {
public:
    explicit Client(Settings settings = {});
    // Ends every transfer still in flight; their exchanges complete with an error.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts the transfer and returns at once. A request that cannot be sent (bad or non-loopback
    // plain http address) comes back already done, with the reason in Error().
    ExchangePtr Send(Request request);
    // Non-blocking: advances all transfers and completes those that ended.
    void Poll();
    // For tests and tools: waits up to the given time for network activity, then polls.
    void Wait(int milliseconds);
    std::size_t InFlight() const;
    const Settings& GetSettings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's client for game code; not owned. A client being destroyed unsets itself.
void SetDefaultClient(Client* client);
Client* DefaultClient();
// Sends through the default client; without one, returns a done exchange with the error "no HTTP client".
ExchangePtr Send(Request request);

}  // namespace Engine::Http
