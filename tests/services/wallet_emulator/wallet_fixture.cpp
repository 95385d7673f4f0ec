/*
 * Runs a wallet emulator inside the test process and drives it over HTTP on loopback. SetUp fills
 * the settings, StartWallet builds the emulator and a client from them, and the request helpers
 * work only until StopWallet drops that client. A sign-in fetches the authorization page, submits
 * its form, takes the code from the redirect and trades it for tokens, which the account lookups
 * then send as bearers. Most helpers check the status with EXPECT, so after a failure the test
 * runs on with whatever the reply held.
 */
#include "wallet_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

namespace WalletTest {
namespace {

// Undoes URL encoding: "a%3Db+c" becomes "a=b c". A '%' without two characters after it is kept as
// it stands, as in "50%".
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(
                static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16)));
            // Lands on the second hex digit; the loop's own increment then moves past it.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator)) pieces.push_back(piece);
    // getline reports no empty piece after a final separator, so it is added here: "code=" gives
    // "code" and "". An empty text gives no pieces at all.
    if (!text.empty() && text.back() == separator) pieces.emplace_back();
    return pieces;
}

// "&amp;" is decoded last, so that an '&' it produces cannot form another entity: "&amp;lt;" ends
// as "&lt;", not "<".
std::string DecodeEntities(std::string text) {
    for (const auto& [entity, plain] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        // The search goes on one past the character just put in, so "&amp;amp;" is decoded once,
        // to "&amp;".
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, entity.size(), plain);
        }
    }
    return text;
}

Reply ToReply(const httplib::Result& result) {
    Reply reply;
    // A request that got no response has nothing to read; the default status 0 makes the caller's
    // status check fail instead.
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.location = result->get_header_value("Location");
    reply.contentType = result->get_header_value("Content-Type");
    return reply;
}

}  // namespace

json Reply::Json() const {
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is
    // neither an array nor an object.
    return json::parse(body, nullptr, false);
}

std::map<std::string, std::string> DeepLinkQuery(const std::string& location) {
    std::map<std::string, std::string> params;
    const std::string url = Unescape(location);
    const auto pieces = Split(url, '?');
    if (pieces.size() < 2) return params;
    for (const auto& item : Split(pieces[1], '&')) {
        const auto kv = Split(item, '=');
        if (kv.empty()) continue;
        params[kv[0]] = kv.size() > 1 ? kv[1] : "";
    }
    return params;
}

void WalletFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wallet-test-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so it needs the string's own buffer, and
    // the pattern holds the folder's path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // This is only a path; the folder is not made here, so a test can check how the emulator
    // creates it or make it beforehand.
    settings.dataFolder = folder / "wallet";
    settings.clientId = kClientId;
    settings.clientSecret = kClientSecret;
    settings.serverApiToken = kServerToken;
    settings.gameAccountAddress = kGameAccount;
    settings.gameAccountStartingBalance = 10'000;
    settings.packageIdentifier = kPackage;
    settings.guestGrant = 500;
    // The lambda holds its own copy of the shared pointer, so the emulator reads the same atomic
    // that a test changes through `now`.
    settings.clock = [clock = now] { return clock->load(); };
}

void WalletFixture::TearDown() {
    // The emulator has to stop before its data folder is deleted under it.
    StopWallet();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

void WalletFixture::StartWallet() {
    wallet_ = std::make_unique<Calvora::Services::WalletEmulator>(settings);
    ASSERT_TRUE(wallet_->Start()) << wallet_->LastError();
    // The port is read from the started emulator. If Start failed, the ASSERT has already left
    // this function and there is no client.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", wallet_->Port());
    client_->set_keep_alive(false);
    // A sign-in computes a slow password hash; under the sanitizers on a loaded machine that takes
    // longer than the client's default wait of 5 s.
    client_->set_read_timeout(120, 0);
}

// May be called twice or without a start, as TearDown does for tests that never run a wallet. The
// settings and the folder stay, so the next StartWallet opens the same data.
void WalletFixture::StopWallet() {
    client_.reset();
    if (wallet_) wallet_->Stop();
    wallet_.reset();
}

Reply WalletFixture::Get(const std::string& path, const std::string& authorization) {
    httplib::Headers headers{{"Content-Type", "application/json;charset=UTF-8"}};
    // An empty authorization means no header at all, not a header with an empty value.
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    return ToReply(client_->Get(path, headers));
}

Reply WalletFixture::Post(const std::string& path, const std::string& body,
                          const std::string& authorization) {
    httplib::Headers headers;
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    return ToReply(client_->Post(path, headers, body, "application/json;charset=UTF-8"));
}

std::optional<std::string> WalletFixture::FindLink(const std::string& html, const std::string& prefix) {
    const std::string needle = "href=\"" + prefix;
    const auto at = html.find(needle);
    if (at == std::string::npos) return std::nullopt;
    // 6 is the length of href=", so the result starts with the prefix itself.
    const auto start = at + 6;
    const auto end = html.find('"', start);
    return DecodeEntities(html.substr(start, end - start));
}

std::string WalletFixture::AuthorizePagePath() const {
    // Built as the client builds it: values inserted without escaping.
    return std::string("/oauth/authorize?response_type=code&client_id=") + kClientId +
           "&redirect_uri=" + kScheme + "&inline=true";
}

std::optional<Engine::Web::PageForm> WalletFixture::FindForm(const std::string& html,
                                                             const std::string& prefix) const {
    const std::string origin = wallet_->BaseUrl();
    for (Engine::Web::PageForm form : Engine::Web::ParseHtmlPage(html, origin + "/page").forms) {
        // Actions are compared as full addresses, so a form that posts to another origin is passed
        // over.
        if (form.action.rfind(origin, 0) != 0) continue;
        form.action = form.action.substr(origin.size());
        if (form.action.rfind(prefix, 0) == 0) return form;
    }
    return std::nullopt;
}

// The form is taken by value, so the caller's copy keeps its fields and can be submitted again.
Reply WalletFixture::Submit(Engine::Web::PageForm form, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const std::string& wanted = name;  // clang 14 cannot capture a structured binding
        auto field = std::find_if(form.fields.begin(), form.fields.end(),
                                  [&](const Engine::Web::FormField& f) { return f.name == wanted; });
        if (field == form.fields.end())
            form.fields.push_back({name, "text", value, "", ""});
        else
            field->value = value;
    }
    const Engine::Web::FormSubmission sent =
        Engine::Web::SubmitForm(form, form.buttons.empty() ? nullptr : &form.buttons.front());
    if (sent.method == "GET") return Get(sent.url);
    return ToReply(client_->Post(sent.url, sent.body, "application/x-www-form-urlencoded"));
}

std::string WalletFixture::AuthorizeAndGetCode(const std::string& email, const std::string& password) {
    const Reply page = Get(AuthorizePagePath());
    EXPECT_EQ(page.status, 200) << page.body;
    const auto form = FindForm(page.body, "/oauth/authorize/approve");
    EXPECT_TRUE(form.has_value()) << page.body;
    if (!form) return "";
    const Reply redirect = Submit(*form, {{"email", email}, {"password", password}});
    EXPECT_EQ(redirect.status, 302) << redirect.body;
    // A redirect without a code gives "", as the map creates the missing entry.
    return DeepLinkQuery(redirect.location)["code"];
}

json WalletFixture::ExchangeCode(const std::string& code) {
    const Reply reply = PostJson("/v1/oauth/token", {{"grant_type", "authorization_code"},
                                                     {"code", code},
                                                     {"client_id", kClientId},
                                                     {"client_secret", kClientSecret}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
}

json WalletFixture::LoginRegisteredUser(const std::string& email, const std::string& password) {
    return ExchangeCode(AuthorizeAndGetCode(email, password));
}

json WalletFixture::NewGuest() {
    const Reply reply = Post("/v1/new-guest", "{}", Bearer(kServerToken));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
}

std::string WalletFixture::FirstAddress(const std::string& token) {
    const Reply reply = Get("/v1/accounts", Bearer(token));
    EXPECT_EQ(reply.status, 200) << reply.body;
    const json accounts = reply.Json();
    // Indexing an empty or discarded value would be undefined, so the caller gets "" instead.
    if (!accounts.is_array() || accounts.empty()) return "";
    return accounts[0].value("address", "");
}

std::int64_t WalletFixture::BalanceOf(const std::string& address) {
    const Reply reply = Get("/v1/accounts/" + address + "/balance");
    EXPECT_EQ(reply.status, 200) << reply.body;
    // -1 marks a reply without an amount, which none of the expected balances equals. The typed
    // default makes value() return 64 bits.
    return reply.Json().value("zinnets", std::int64_t{-1});
}

std::string WalletFixture::UserIdOf(const std::string& token) {
    const Reply reply = Get("/v1/me", Bearer(token));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json().value("userId", "");
}

json WalletFixture::CreateRequest(const std::string& token, std::int64_t tokens,
                                  const std::string& description) {
    json body{{"tokens", tokens}};
    // An empty description leaves the key out of the request instead of sending "".
    if (!description.empty()) body["description"] = description;
    body["app_id"] = kClientId;
    const Reply reply = PostJson("/v1/requests", body, Bearer(token));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
}

std::string WalletFixture::RequestPagePath(const std::string& requestId,
                                           const std::string& firebaseToken) const {
    std::string path = "/requests/" + requestId + "?inline=true&redirect_uri=" + kScheme;
    if (!firebaseToken.empty()) path += "&firebase_token=" + firebaseToken;
    return path;
}

}  // namespace WalletTest
