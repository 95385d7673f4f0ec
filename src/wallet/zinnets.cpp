// The client's skeleton: instance, addresses, headers and the request mechanics of every call.
#include "wallet/zinnets.h"

#include <cctype>

#include "platform/log.h"
#include "platform/text.h"
#include "platform/time.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_internal.h"

namespace ZinnetsSDK {

// Init points this at the client and OnDestroy resets it, so it is null before the first Init and
// code that reads it must allow for that.
Zinnets* Zinnets::Instance = nullptr;
Engine::Event<> Zinnets::OnAuthorizationStart;

namespace Detail {

// A finished exchange still costs one frame here, which is what keeps an answer from arriving
// inside the call that asked for it. Otherwise the routine looks again at the end of each frame.
// With awaitRequest it first waits on the exchange itself, and the loop then covers whatever is
// left.
Engine::Routine WhenDone(Engine::Http::ExchangePtr exchange, bool awaitRequest) {
    if (exchange->Done()) {
        co_await Engine::NextFrame{};
        co_return;
    }
    if (awaitRequest) co_await exchange;
    while (!exchange->Done()) co_await Engine::EndOfFrame{};
}

// Without settings this and the getters below give an empty string (UseAutoapproval gives false),
// so requests can be built without testing for null.
std::string AppId() {
    return ZinnetsInit::Instance ? ZinnetsInit::Instance->APP_ID : std::string();
}
std::string AppKey() {
    return ZinnetsInit::Instance ? ZinnetsInit::Instance->APP_KEY : std::string();
}
std::string ServerToken() {
    return ZinnetsInit::Instance ? ZinnetsInit::Instance->SERVER_API_TOKEN : std::string();
}
std::string EthereumAddress() {
    return ZinnetsInit::Instance ? ZinnetsInit::Instance->ETHEREUM_ADDRESS : std::string();
}
bool UseAutoapproval() {
    return ZinnetsInit::Instance && ZinnetsInit::Instance->useAutoapproval;
}

namespace {
// Masked before cutting, so a cut can never leave part of a credential readable.
std::string Loggable(std::string_view body) {
    constexpr std::size_t kMaxLogged = 2000;
    std::string text = Engine::Text::Printable(Engine::Logging::Mask(body), kMaxLogged);
    // The size is that of the body as received, not of the masked text: a body of 2500 bytes is
    // limited to 2000 and ends in " (2500 bytes)".
    if (body.size() > kMaxLogged) text += " (" + std::to_string(body.size()) + " bytes)";
    return text;
}
}  // namespace

void LogReply(std::string_view body) {
    Engine::Debug::Log(Loggable(body));
}

void LogReplyError(std::string_view body) {
    Engine::Debug::LogError(Loggable(body));
}

std::string Shortened(std::string_view body) {
    constexpr std::size_t kMaxShown = 1000;
    std::string text = Engine::Text::Printable(body, kMaxShown);
    if (body.size() > kMaxShown) text += " (" + std::to_string(body.size()) + " bytes)";
    return text;
}

// Percent-encodes everything except ASCII letters, digits and "-._~", so a value cannot add path
// steps or a query to the address. "a/b" becomes "a%2Fb": the slash is 0x2F, whose high half gives
// '2' and low half 'F'.
std::string PathSegment(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned because a negative char would be out of range for isalnum and
    // would index outside the hex table.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // "." and ".." are path steps even when unescaped characters only.
    if (out == "." || out == "..") out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

void LogReply(std::string_view label, std::string_view body) {
    // Label and body are joined first, so masking and the length limit apply to both.
    LogReply(std::string(label) + std::string(body));
}

}  // namespace Detail

std::string MalformedReply(const std::string& problem) {
    return "Malformed reply: " + problem;
}

Zinnets::Zinnets() : currentTransferAPIRequests() {}

void Zinnets::Init() {
    Instance = this;
}

void Zinnets::OnDestroy() {
    // The check keeps a client destroyed late from clearing the pointer to a newer one.
    if (Instance == this) Instance = nullptr;
}

namespace {
const WalletAddresses* Addresses() {
    const ZinnetsInit* settings = ZinnetsInit::Instance;
    if (!settings) return nullptr;
    // The environment is checked as a signed number before it becomes an index; a negative value
    // converted to size_t would turn into a huge one.
    const auto index = static_cast<std::int32_t>(settings->environment);
    if (index < 0 || index >= kEnvironmentCount) return nullptr;
    return &settings->addresses[static_cast<std::size_t>(index)];
}
}  // namespace

std::string Zinnets::ZINNETS_URL() {
    const WalletAddresses* addresses = Addresses();
    return addresses ? addresses->site : std::string();
}

std::string Zinnets::API_URL() {
    const WalletAddresses* addresses = Addresses();
    return addresses ? addresses->api : std::string();
}

std::string Zinnets::URL_SCHEME() {
    return std::string(Engine::Application::Identifier()) + "://";
}

bool Zinnets::IsAuthorized() const {
    return session && session->IsAuthorized();
}

Engine::Http::Headers Zinnets::AuthorizationHeader() const {
    // Holds only the content type. Calls that need a token add their own "Authorization" entry to
    // the returned map.
    return {{"Content-Type", Detail::kContentType}};
}

Engine::Http::ExchangePtr Zinnets::Post(const std::string& url, Engine::Http::Headers headers,
                                        const std::string& body) {
    Engine::Http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    request.body = body;
    return Engine::Http::Send(std::move(request));
}

Engine::Http::ExchangePtr Zinnets::Get(const std::string& url, Engine::Http::Headers headers) {
    Engine::Http::Request request;
    request.url = url;
    request.headers = std::move(headers);
    return Engine::Http::Send(std::move(request));
}

}  // namespace ZinnetsSDK
