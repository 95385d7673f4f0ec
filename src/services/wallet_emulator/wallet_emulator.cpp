#include "services/wallet_emulator/wallet_emulator.h"

#include "services/wallet_emulator/wallet_ledger.h"
#include "services/wallet_emulator/wallet_security.h"
#include "services/wallet_emulator/wallet_service.h"
#include "services/wallet_emulator/wallet_workers.h"

#include "runtime/files/private_files.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <exception>
#include <thread>

namespace Calvora::Services {

namespace WalletDetail {

std::int64_t ServiceContext::Now() const {
    if (settings.clock) return settings.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ServiceContext::Scheme() const {
    return LowerAscii(settings.packageIdentifier) + "://";
}

bool ServiceContext::IsRegisteredRedirect(std::string_view redirectUri) const {
    return LowerAscii(redirectUri) == Scheme();
}

void ServiceContext::Log(std::string_view line) const {
    if (settings.log) settings.log(line);
}

}  // namespace WalletDetail

namespace {

using WalletDetail::IsAccountAddress;

constexpr int kReadTimeoutSeconds = 1;
constexpr std::size_t kWorkers = 64;
constexpr std::size_t kMostQueued = 64;

// A scheme is a letter followed by letters, digits, "+", "-" or ".".
bool IsSchemeName(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Returns the first problem found, or an empty string when there is none. Zero is accepted for the
// port, the amounts and the lifetimes. The scheme check is there because deep links are built from
// the package identifier.
std::string CheckSettings(const WalletEmulatorSettings& s) {
    if (s.dataFolder.empty()) return "the data folder is not set";
    if (s.clientId.empty() || s.clientSecret.empty() || s.serverApiToken.empty()) {
        return "the app's client id, client secret and server token must all be set";
    }
    if (!IsAccountAddress(s.gameAccountAddress))
        return "the game account address must be 0x and 40 hex digits";
    if (!IsSchemeName(s.packageIdentifier)) return "the package identifier is not a valid scheme name";
    if (s.port < 0 || s.port > 65535) return "the port must be between 0 and 65535";
    if (s.guestGrant < 0 || s.gameAccountStartingBalance < 0) return "grants and balances cannot be negative";
    if (s.accessTokenLifetime.count() < 0 || s.authorizationCodeLifetime.count() < 0) {
        return "lifetimes cannot be negative";
    }
    return "";
}

}  // namespace

class WalletEmulator::Impl {
public:
    explicit Impl(WalletEmulatorSettings s) : settings(std::move(s)) {}

    bool Start() {
        if (running) return true;
        lastError = CheckSettings(settings);
        if (!lastError.empty()) return false;
        if (const Engine::Status made = Engine::PrivateFiles::MakeFolders(settings.dataFolder); !made) {
            lastError = made.error();
            return false;
        }
        Engine::PrivateFiles::Tighten(settings.dataFolder / "wallet.db");
        try {
            ledger = std::make_unique<WalletDetail::Ledger>(settings.dataFolder / "wallet.db");
            context = std::make_unique<WalletDetail::ServiceContext>(
                WalletDetail::ServiceContext{settings, *ledger, ""});
            ledger->EnsureAppAccount(WalletDetail::LowerAscii(settings.gameAccountAddress), settings.clientId,
                                     settings.gameAccountStartingBalance, context->Now());
        } catch (const std::exception& e) {
            lastError = e.what();
            context.reset();
            ledger.reset();
            return false;
        }

        server = std::make_unique<httplib::Server>();
        Configure(*server);
        port = settings.port == 0 ? server->bind_to_any_port(settings.host)
                                  : (server->bind_to_port(settings.host, settings.port) ? settings.port : -1);
        if (port <= 0) {
            lastError = "cannot listen on " + settings.host + ":" + std::to_string(settings.port);
            server.reset();
            context.reset();
            ledger.reset();
            port = 0;
            return false;
        }
        context->baseUrl = "http://" + settings.host + ":" + std::to_string(port);

        listenerDone = false;
        listener = std::thread([this] {
            server->listen_after_bind();
            listenerDone = true;
        });
        // stop() is a no-op until the loop runs, so Start returns only once it does.
        while (!server->is_running() && !listenerDone) std::this_thread::yield();
        if (listenerDone) {
            listener.join();
            lastError = "the server stopped at once";
            server.reset();
            context.reset();
            ledger.reset();
            return false;
        }
        running = true;
        return true;
    }

    void Stop() {
        if (!running) return;
        // The order matters: stop() makes listen_after_bind return, the join waits for the thread
        // to leave the server, and then the server, context and ledger can be freed. The settings
        // stay, so Start can run again; with port 0 it may get another port.
        server->stop();
        listener.join();
        server.reset();
        context.reset();
        ledger.reset();
        running = false;
    }

    void Configure(httplib::Server& s) {
        // The library's default sets SO_REUSEPORT, which would let a second wallet share our port and
        // take half of our requests. SO_REUSEADDR alone still allows a quick restart on the same port.
        s.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        // 65536 bytes; a larger body ends in a 413, which the error handler below words.
        s.set_payload_max_length(std::size_t{64} * 1024);
        // One request per connection ("Connection: close"): an idle keep-alive connection would hold
        // Stop for its whole timeout, and on loopback a fresh connection costs next to nothing.
        s.set_keep_alive_max_count(1);
        // A request's bytes come at once on loopback: a client silent for a second (between header
        // lines, say) is dropped, and many workers keep slow ones from holding them all.
        s.set_read_timeout(kReadTimeoutSeconds);
        s.new_task_queue = [] { return new WalletDetail::Workers(kWorkers, kMostQueued); };
        s.set_write_timeout(5);
        s.set_exception_handler(
            [this](const httplib::Request& req, httplib::Response& res, const std::exception_ptr& ep) {
                std::string what = "unknown error";
                // Rethrowing is how the message is got out of an exception_ptr. A null pointer, or
                // a type not derived from std::exception, leaves "unknown error".
                try {
                    if (ep) std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                // The path only: queries carry tokens.
                context->Log("wallet: " + req.method + " " + req.path + " failed: " + what);
                // The client gets a fixed text; the exception's own message goes only to the log.
                res.status = 500;
                res.set_content(nlohmann::json{{"message", "Internal error"}}.dump(),
                                "application/json;charset=UTF-8");
            });
        // Fills only replies that have no body yet: unknown routes and refused payloads.
        s.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
                // httplib calls this for replies of status 400 and above, including those whose
                // route wrote its own message, so a body already set must be left as it is.
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                const std::string message = res.status == 404   ? "Not found"
                                            : res.status == 413 ? "Request body too large"
                                                                : "Request refused";
                // The slash keeps the prefix exact: /v1 and /v1/foo get JSON, while /v1x gets the
                // HTML page.
                if (req.path.rfind("/v1/", 0) == 0 || req.path == "/v1") {
                    res.set_content(nlohmann::json{{"message", message}}.dump(),
                                    "application/json;charset=UTF-8");
                } else {
                    res.set_content("<!doctype html>\n<html><body><p>" + message + "</p></body></html>\n",
                                    "text/html; charset=utf-8");
                }
                return httplib::Server::HandlerResponse::Handled;
            }));
        WalletDetail::RegisterApiRoutes(s, *context);
        WalletDetail::RegisterPageRoutes(s, *context);
    }

    WalletEmulatorSettings settings;
    std::string lastError;
    // Declared so that destruction, which runs in reverse, drops the server before the context and
    // the context before the ledger.
    std::unique_ptr<WalletDetail::Ledger> ledger;
    std::unique_ptr<WalletDetail::ServiceContext> context;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    std::atomic<bool> listenerDone{false};
    std::atomic<bool> running{false};
    // The port actually bound. settings.port keeps the one asked for, so 0 still means any free
    // port on the next Start.
    int port = 0;
};

WalletEmulator::WalletEmulator(WalletEmulatorSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

WalletEmulator::~WalletEmulator() {
    impl_->Stop();
}

bool WalletEmulator::Start() {
    return impl_->Start();
}
void WalletEmulator::Stop() {
    impl_->Stop();
}
bool WalletEmulator::IsRunning() const {
    return impl_->running;
}
int WalletEmulator::Port() const {
    // Tests running because Stop leaves the old number in impl_->port.
    return impl_->running ? impl_->port : 0;
}

std::string WalletEmulator::BaseUrl() const {
    return impl_->running ? "http://" + impl_->settings.host + ":" + std::to_string(impl_->port) : "";
}

std::string WalletEmulator::ApiUrl() const {
    return impl_->running ? BaseUrl() + "/v1" : "";
}

// Comes from the settings alone, so it also works before Start. It must give the same text as
// ServiceContext::Scheme, which redirects are compared with.
std::string WalletEmulator::UrlScheme() const {
    return WalletDetail::LowerAscii(impl_->settings.packageIdentifier) + "://";
}

const std::string& WalletEmulator::LastError() const {
    return impl_->lastError;
}
const WalletEmulatorSettings& WalletEmulator::Settings() const {
    return impl_->settings;
}

bool WalletEmulator::AddReward(const std::string& address, std::int64_t amount) {
    // The ledger and context are null while stopped, so this test must come before their use.
    if (!impl_->running) return false;
    return impl_->ledger->AddReward(address, amount, impl_->context->Now());
}

}  // namespace Calvora::Services
