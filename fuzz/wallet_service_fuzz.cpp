// The local wallet service answers whatever reaches its port. An input is the raw bytes of one
// request, sent over loopback to a running service; placeholders in it become live values, so
// seeds reach past the credential checks:
//   {APP_ID} {APP_KEY} {SERVER} the registered app;  {GUEST} {FIREBASE} a guest's two tokens;
//   {ADDRESS} the guest's account;  {REQUEST} a pending payment of the guest;  {SCHEME} the
//   deep-link scheme;  {LEN} the length of what follows the blank line, after the others.
// Whatever arrives, the service must answer with an HTTP status line or close, never crash, and
// never move money for a request that did not carry the credential (checked by the balances of the
// game account, which only an approval of {REQUEST} or an award may change).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/wallet_emulator/wallet_emulator.h"

namespace {

struct Live {
    std::filesystem::path folder;
    std::unique_ptr<Calvora::Services::WalletEmulator> wallet;
    std::string guest, firebase, address, request;
    std::int64_t gameBalance = -1;  // as the last input left it
};
Live* g_live = nullptr;

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Sends the bytes and reads the reply until the service closes the connection. A request that is
// not whole would make the service wait for the rest until its read timeout; when no answer comes
// soon, the write side is closed so that it sees the end at once.
std::string Exchange(std::string_view bytes) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Require(sock >= 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(g_live->wallet->Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Require(::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0);
    timeval limit{5, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the service may close early on a bad request
        sent += static_cast<std::size_t>(n);
    }
    pollfd answer{sock, POLLIN, 0};
    if (::poll(&answer, 1, 100) == 0) ::shutdown(sock, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(sock);
    return reply;
}

std::string Body(const std::string& reply) {
    const auto at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

std::string Post(const std::string& path, const std::string& body, const std::string& bearer) {
    return Body(Exchange("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + bearer +
                         "\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body));
}

std::string Replace(std::string text, std::string_view key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

void Stop() {
    if (!g_live) return;
    g_live->wallet->Stop();
    std::error_code ec;
    std::filesystem::remove_all(g_live->folder, ec);
}

std::int64_t GameBalance() {
    const auto reply = nlohmann::json::parse(
        Body(Exchange("GET /v1/accounts/0x00000000000000000000000000000000000000aa/balance HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\n\r\n")),
        nullptr, false);
    return reply.is_object() ? reply.value("zinnets", std::int64_t{-1}) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Live live;
    std::string pattern = (std::filesystem::temp_directory_path() / "wallet-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr);
    live.folder = pattern;
    Calvora::Services::WalletEmulatorSettings settings;
    settings.dataFolder = live.folder / "wallet";
    settings.clientId = "trundlo-fuzz";
    settings.clientSecret = "fuzz-client-secret";
    settings.serverApiToken = "fuzz-server-token";
    settings.gameAccountAddress = "0x00000000000000000000000000000000000000aa";
    live.wallet = std::make_unique<Calvora::Services::WalletEmulator>(settings);
    Require(live.wallet->Start());
    g_live = &live;
    std::atexit(Stop);

    const auto guest =
        nlohmann::json::parse(Post("/v1/new-guest", "{}", settings.serverApiToken), nullptr, false);
    Require(guest.is_object());
    live.guest = guest.value("access_token", "");
    live.firebase = guest.value("firebase_token", "");
    const auto request = nlohmann::json::parse(
        Post("/v1/requests", R"({"tokens": 5, "app_id": "trundlo-fuzz"})", live.guest), nullptr, false);
    Require(request.is_object());
    live.request = request.value("id", "");
    const auto accounts = nlohmann::json::parse(
        Body(Exchange("GET /v1/accounts HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + live.guest +
                      "\r\n\r\n")),
        nullptr, false);
    Require(accounts.is_array() && !accounts.empty());
    live.address = accounts[0].value("address", "");
    live.gameBalance = GameBalance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes = Replace(std::move(bytes), "{APP_ID}", "trundlo-fuzz");
    bytes = Replace(std::move(bytes), "{APP_KEY}", "fuzz-client-secret");
    bytes = Replace(std::move(bytes), "{SERVER}", "fuzz-server-token");
    bytes = Replace(std::move(bytes), "{GUEST}", g_live->guest);
    bytes = Replace(std::move(bytes), "{FIREBASE}", g_live->firebase);
    bytes = Replace(std::move(bytes), "{ADDRESS}", g_live->address);
    bytes = Replace(std::move(bytes), "{REQUEST}", g_live->request);
    bytes = Replace(std::move(bytes), "{SCHEME}", "com.calvora.trundlo://");
    if (const auto head = bytes.find("\r\n\r\n"); head != std::string::npos)
        bytes = Replace(std::move(bytes), "{LEN}", std::to_string(bytes.size() - head - 4));
    const std::int64_t before = g_live->gameBalance;
    const std::string reply = Exchange(bytes);
    // Answered with a status line, or closed without a word.
    Require(reply.empty() || reply.rfind("HTTP/1.", 0) == 0);
    // The game account is paid only by the guest's request (5) and drawn on only by awards, both of
    // which need a credential that an input can hold only through the placeholders.
    const std::int64_t after = GameBalance();
    g_live->gameBalance = after;
    Require(before >= 0 && after >= 0);
    const bool credentialed = bytes.find("fuzz-server-token") != std::string::npos ||
                              bytes.find(g_live->firebase) != std::string::npos;
    if (!credentialed) Require(after == before);
    return 0;
}
