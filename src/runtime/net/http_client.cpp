/*
 * Runs HTTP requests through curl's multi interface without blocking the caller. Send checks a
 * request, sets up a Transfer, starts it and returns it at once; a request that cannot start comes
 * back as an exchange that is already done, with its error. Poll, or Wait after a pause, moves the
 * transfers along and passes finished ones to Complete, which sets the result and frees the curl
 * handle. Callers watch Done() and then read the status, body or error. Client and Transfer take
 * no locks, so calls on a client and its exchanges must not overlap between threads.
 */
#include <curl/curl.h>

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/text.h"
#include "runtime/net/http_address.h"
#include "runtime/net/http_status.h"

namespace Engine::Http {
namespace {

// curl_global_init is not thread-safe on every build; a function-local static runs it exactly once.
bool CurlReady() {
    // A failed start is remembered and not retried; clients then get no multi handle and Send
    // reports it.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

constexpr std::size_t kMaxErrorBytes = 2000;

long Milliseconds(double seconds) {
    // Zero would mean "no limit" to curl; every request must have one.
    const double ms = std::round(seconds * 1000.0);
    // Out-of-range values are clamped: 0.0004 s rounds to 0 and becomes 1 ms, as does a negative
    // time, while the upper bound fits a 32-bit long. 30 s gives 30000.
    return ms < 1.0 ? 1L : ms > 2147483647.0 ? 2147483647L : static_cast<long>(ms);
}

// %g drops needless zeros, so 30.0 reads "30 s" and 2.5 reads "2.5 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A line break inside a method or header would end that line early and begin another one in the
// request.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Header names ignore case, so a caller's "expect" counts as "Expect".
bool HasHeader(const Headers& headers, const char* name) {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0) return true;
    return false;
}

// One request together with its reply. curl holds raw pointers to this object and its buffers
// while it is in flight, so it lives behind a shared_ptr and is not moved.
class Transfer final : public Exchange {
public:
    explicit Transfer(Request request) : request_(std::move(request)) {}
    ~Transfer() override { Release(); }

    bool Done() const override { return done_; }
    const std::string& Error() const override { return error_; }
    const std::string& Body() const override { return body_; }
    long Status() const override { return status_; }
    const Request& Sent() const override { return request_; }
    // Gives the first match, so a repeated header yields only its first value. The lengths are
    // compared first because a string_view need not end in a null byte.
    std::string Header(std::string_view name) const override {
        for (const auto& [key, value] : replyHeaders)
            if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
                return value;
        return {};
    }
    std::size_t BytesReceived() const override { return body_.size(); }

    // Leaves the body alone: a reply such as 404 keeps what the server sent along with its error
    // text.
    void Finish(long status, const std::string& error) {
        status_ = status;
        // Transport failures quote the server and the TLS layer too.
        error_ = Text::Printable(error, kMaxErrorBytes);
        done_ = true;
    }
    // For requests without a usable reply. Status 0 and an empty body keep a partial reply from
    // passing for a whole one.
    void Fail(const std::string& error) {
        body_.clear();
        Finish(0, error);
    }

    // The easy handle goes first because it still points to the header list. Clearing both
    // pointers makes a second call harmless, such as the one from the destructor. A handle added
    // to the multi handle must be removed from it beforehand.
    void Release() {
        if (easy) curl_easy_cleanup(easy);
        easy = nullptr;
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        // body_ never grows past maxBody, so the subtraction below cannot wrap. With a limit of
        // 100 and 90 bytes held, a chunk of 11 exceeds the remaining 10 and is refused whole.
        const size_t length = size * count;
        // Counted here because curl's own size limit only sees a declared Content-Length.
        if (length > transfer.maxBody - transfer.body_.size()) {
            // curl reports the refusal only as a general write error; this flag lets
            // DescribeFailure name the real cause.
            transfer.tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        transfer.body_.append(data, length);
        return length;
    }

    // curl passes one complete header line per call, without a closing null byte. Returning
    // anything but the full length would abort the transfer, so lines that do not parse are
    // skipped.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        // Each status line (interim 1xx, proxy CONNECT, final) starts a new reply; the last one counts.
        if (line.substr(0, 5) == "HTTP/") {
            transfer.serverPhrase = ReasonPhraseOfStatusLine(line);
            transfer.replyHeaders.clear();
            return size * count;
        }
        if (std::optional<HeaderField> field = ParseHeaderLine(line))
            transfer.replyHeaders.emplace_back(std::move(field->name), std::move(field->value));
        return size * count;
    }

    Request request_;
    bool done_ = false;
    std::string error_;
    std::string body_;
    long status_ = 0;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string serverPhrase;
    std::vector<std::pair<std::string, std::string>> replyHeaders;
    std::size_t maxBody = 0;
    bool tooLarge = false;
};

// Gives early failures the same shape as late ones, so callers need only one way to handle errors.
std::shared_ptr<const Exchange> Failed(Request request, const std::string& error) {
    auto transfer = std::make_shared<Transfer>(std::move(request));
    transfer->Fail(error);
    return transfer;
}

// Not owned; a client that is destroyed while it is the default clears this itself.
Client* defaultClient = nullptr;

}  // namespace

struct Client::Impl {
    Settings settings;
    CURLM* multi = nullptr;
    // Owns every transfer in flight; the caller's pointer may be dropped at any time.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> inFlight;

    CURLcode Configure(Transfer& transfer, bool plainLoopback);
    void Complete(CURL* easy, CURLcode code);
    std::string DescribeFailure(Transfer& transfer, CURLcode code) const;
};

namespace {

// The first failure sticks in rc and later options are skipped, so Configure needs one check at
// its end. curl_easy_setopt is variadic and reads numbers as long, hence the L suffixes at the
// calls.
template <typename Value>
void Set(CURLcode& rc, CURL* easy, CURLoption option, Value value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
}

}  // namespace

CURLcode Client::Impl::Configure(Transfer& transfer, bool plainLoopback) {
    CURL* easy = transfer.easy;
    const Request& request = transfer.request_;
    CURLcode rc = CURLE_OK;
    Set(rc, easy, CURLOPT_URL, request.url.c_str());
    Set(rc, easy, CURLOPT_PRIVATE, static_cast<void*>(&transfer));
    Set(rc, easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    // Keeps curl from using signals for timeouts, which would disturb other threads.
    Set(rc, easy, CURLOPT_NOSIGNAL, 1L);
    Set(rc, easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(rc, easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, as the new address would not have passed CheckAddress. A 3xx
    // reply therefore ends as an error that carries its status.
    Set(rc, easy, CURLOPT_FOLLOWLOCATION, 0L);
    Set(rc, easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl require that the certificate names the host being contacted.
    Set(rc, easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caBundle.empty()) Set(rc, easy, CURLOPT_CAINFO, settings.caBundle.c_str());
    // A proxy taken from the environment must not see loopback traffic in the clear.
    if (plainLoopback) Set(rc, easy, CURLOPT_PROXY, "");
    Set(rc, easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(settings.connectTimeoutSeconds));
    // This limit spans the whole transfer, connecting included.
    Set(rc, easy, CURLOPT_TIMEOUT_MS, Milliseconds(settings.requestTimeoutSeconds));
    if (transfer.maxBody > 0)
        Set(rc, easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBody));
    Set(rc, easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    Set(rc, easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    Set(rc, easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    Set(rc, easy, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    Set(rc, easy, CURLOPT_USERAGENT, "trundlo");

    const std::string& method = request.method;
    // NOBODY tells curl that no body follows; merely renaming the method to HEAD would leave it
    // waiting for one. A body given with HEAD is not sent.
    if (method == "HEAD") {
        Set(rc, easy, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        // curl does not copy these bytes; they stay valid because request_ lives in the transfer.
        // The explicit size lets the body contain null bytes. POSTFIELDS implies POST, so another
        // method, such as PUT, only replaces the word sent.
        Set(rc, easy, CURLOPT_POSTFIELDS, request.body->data());
        Set(rc, easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        if (method != "POST") Set(rc, easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST") {
        // Without an empty field set here, curl would try to read the POST body from its read
        // callback, by default stdin.
        Set(rc, easy, CURLOPT_POSTFIELDS, "");
        Set(rc, easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (method != "GET") {
        Set(rc, easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    for (const auto& [name, value] : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl_slist_append copies the text, so the local line may go out of scope.
        transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
    }
    // curl would wait for "100 Continue" before sending a larger body; servers rarely answer it.
    if (request.body && !HasHeader(request.headers, "Expect"))
        transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    // The list itself is not copied and must last as long as the handle; Release() frees it.
    if (transfer.headerList) Set(rc, easy, CURLOPT_HTTPHEADER, transfer.headerList);
    return rc;
}

// An empty result means the transfer succeeded. The easy handle is queried here, so this must run
// before Release().
std::string Client::Impl::DescribeFailure(Transfer& transfer, CURLcode code) const {
    const std::string& url = transfer.request_.url;
    const std::size_t received = transfer.body_.size();
    // Stays -1 when the reply declared no length, as with chunked replies.
    curl_off_t declared = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // These replies carry no body but may still declare a length, which must not count as cut
    // short.
    const bool bodyExpected = transfer.request_.method != "HEAD" && status != 204 && status != 304;
    const bool shortOfDeclared =
        bodyExpected && declared >= 0 && static_cast<curl_off_t>(received) < declared;
    auto cutShort = [&] {
        return "reply cut short: got " + std::to_string(received) + " of " + std::to_string(declared) +
               " bytes: " + url;
    };
    auto detail = [&] {
        return transfer.errorBuffer[0] ? std::string(" (") + transfer.errorBuffer + ")" : std::string();
    };

    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return "reply larger than " + std::to_string(transfer.maxBody) + " bytes: " + url;
    switch (code) {
        case CURLE_OK:
            // Catches a short body even when curl reports success: 320 bytes of a declared 500
            // gives "got 320 of 500 bytes".
            if (shortOfDeclared) return cutShort();
            if (status == 0) return "no HTTP status in the reply: " + url;
            return {};
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
            if (shortOfDeclared) return cutShort();
            if (code == CURLE_PARTIAL_FILE)
                return "reply cut short after " + std::to_string(received) + " bytes: " + url;
            return "connection lost while receiving" + detail() + ": " + url;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connectedAfter = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
            if (connectedAfter == 0)
                return "connect timed out after " + Seconds(settings.connectTimeoutSeconds) + ": " + url;
            return "timed out after " + Seconds(settings.requestTimeoutSeconds) + ": " + url;
        }
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_OS_ERRNO, &osError);
            if (osError == ECONNREFUSED) return "connection refused: " + url;
            const std::string reason = osError ? std::strerror(static_cast<int>(osError)) : "unknown reason";
            return "could not connect (" + reason + "): " + url;
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return "could not resolve host" + detail() + ": " + url;
        case CURLE_PEER_FAILED_VERIFICATION:
            return "server certificate not accepted" + detail() + ": " + url;
        case CURLE_SSL_CONNECT_ERROR:
            return "TLS handshake failed" + detail() + ": " + url;
        case CURLE_SSL_CACERT_BADFILE:
            return "CA bundle unusable" + detail() + ": " + url;
        default:
            return std::string(curl_easy_strerror(code)) + detail() + ": " + url;
    }
}

void Client::Impl::Complete(CURL* easy, CURLcode code) {
    auto found = inFlight.find(easy);
    if (found == inFlight.end()) return;
    // Taking the pointer out before erasing keeps the transfer alive here even if the caller has
    // dropped its own.
    std::shared_ptr<Transfer> transfer = std::move(found->second);
    inFlight.erase(found);

    std::string failure = DescribeFailure(*transfer, code);
    if (!failure.empty()) {
        transfer->Fail(failure);
    } else {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // Any status outside 200 to 299 sets an error, although the transfer itself worked, and
        // the body is kept.
        transfer->Finish(status, status >= 200 && status < 300
                                     ? std::string()
                                     : StatusErrorText(status, transfer->serverPhrase));
    }
    // curl requires a handle to leave the multi handle before it is cleaned up.
    curl_multi_remove_handle(multi, easy);
    transfer->Release();
}

Client::Client(Settings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    if (CurlReady()) impl_->multi = curl_multi_init();
}

// Requests still in flight end as failed, so a caller that outlives the client sees Done() turn
// true instead of waiting forever. Every easy handle is removed before the multi handle is
// destroyed.
Client::~Client() {
    if (defaultClient == this) defaultClient = nullptr;
    for (auto& [easy, transfer] : impl_->inFlight) {
        curl_multi_remove_handle(impl_->multi, easy);
        transfer->Release();
        transfer->Fail("cancelled, the HTTP client shut down: " + transfer->request_.url);
    }
    impl_->inFlight.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

ExchangePtr Client::Send(Request request) {
    // A body with no method, or with GET, is sent as POST; other methods keep their name.
    if (request.body && (request.method.empty() || request.method == "GET")) request.method = "POST";
    if (request.method.empty()) request.method = "GET";

    const AddressCheck address = CheckAddress(request.url);
    if (!address.error.empty()) return Failed(std::move(request), address.error);
    if (HasLineBreak(request.method)) return Failed(std::move(request), "line break in the method");
    // Read before the request is moved into the failure.
    const std::string url = request.url;
    for (const auto& [name, value] : request.headers)
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value))
            return Failed(std::move(request), "malformed header \"" + name + "\": " + url);
    if (!impl_->multi) return Failed(std::move(request), "HTTP client unavailable (curl failed to start)");

    auto transfer = std::make_shared<Transfer>(std::move(request));
    const std::size_t asked = transfer->request_.maxBodyBytes;
    // A limit given in the request wins over the client's setting; 0 means none was given.
    transfer->maxBody = asked > 0 ? asked : impl_->settings.maxBodyBytes;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) {
        transfer->Fail("could not create a transfer: " + transfer->request_.url);
        return transfer;
    }
    if (CURLcode rc = impl_->Configure(*transfer, address.plainLoopback); rc != CURLE_OK) {
        transfer->Release();
        transfer->Fail(std::string("could not set up the request (") + curl_easy_strerror(rc) +
                       "): " + transfer->request_.url);
        return transfer;
    }
    if (CURLMcode rc = curl_multi_add_handle(impl_->multi, transfer->easy); rc != CURLM_OK) {
        transfer->Release();
        transfer->Fail(std::string("could not start the request (") + curl_multi_strerror(rc) +
                       "): " + transfer->request_.url);
        return transfer;
    }
    // Registered only once curl has accepted the handle, so every key in inFlight is attached to
    // multi, which the destructor relies on.
    impl_->inFlight.emplace(transfer->easy, transfer);
    // Get connecting now rather than a frame later; completions are still reported only by Poll().
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    return transfer;
}

void Client::Poll() {
    if (!impl_->multi || impl_->inFlight.empty()) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int queued = 0;
    // Several transfers may finish in one step, so the queue is drained. Complete gets the handle
    // and result by value because removing the handle invalidates the message.
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &queued)) {
        if (message->msg == CURLMSG_DONE) impl_->Complete(message->easy_handle, message->data.result);
    }
}

// Returns as soon as a socket is ready, or at once when nothing is in flight, so one call need not
// last the full time nor finish a request. A negative time counts as 0.
void Client::Wait(int milliseconds) {
    if (!impl_->multi || impl_->inFlight.empty()) return;
    curl_multi_poll(impl_->multi, nullptr, 0, milliseconds > 0 ? milliseconds : 0, nullptr);
    Poll();
}

// A transfer counts until Poll has reported it, even if its last byte has already arrived.
std::size_t Client::InFlight() const {
    return impl_->inFlight.size();
}

const Settings& Client::GetSettings() const {
    return impl_->settings;
}

// The caller keeps ownership; null leaves no default, and Send below then returns a failed
// exchange.
void SetDefaultClient(Client* client) {
    defaultClient = client;
}

Client* DefaultClient() {
    return defaultClient;
}

ExchangePtr Send(Request request) {
    if (!defaultClient) return Failed(std::move(request), "no HTTP client");
    return defaultClient->Send(std::move(request));
}

}  // namespace Engine::Http
