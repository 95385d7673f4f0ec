// The wallet emulator's REST API under "/v1".
#include "services/wallet_emulator/wallet_security.h"
#include "services/wallet_emulator/wallet_service.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace Calvora::Services::WalletDetail {
namespace {

using nlohmann::json;

void Reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // Replies carry tokens and balances, which no cache may keep.
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json;charset=UTF-8");
}

// Every refusal carries {"message": ...}; the client reads it from the auto-approval's 400.
void Fail(httplib::Response& res, int status, const std::string& message) {
    // HTTP requires a 401 to name the scheme the caller should use.
    if (status == 401) res.set_header("WWW-Authenticate", "Bearer");
    Reply(res, status, json{{"message", message}});
}

// The body as a JSON object, or a 400 already written.
std::optional<json> ReadObject(const httplib::Request& req, httplib::Response& res) {
    // With exceptions turned off, bad text, an empty body included, gives a discarded value
    // instead of a throw.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        Fail(res, 400, "Malformed JSON body");
        return std::nullopt;
    }
    if (!body.is_object()) {
        Fail(res, 400, "Request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A required string field; an empty string counts as missing.
std::optional<std::string> StringField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    std::string value = it->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

// A whole number of Zinnets from 1 to kMaxAmount; floats, strings and booleans are refused.
std::optional<std::int64_t> AmountField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    std::int64_t value = 0;
    // This test has to come first, because is_number_integer is true for unsigned values as well.
    // The limit is checked before the cast: 18446744073709551615 would otherwise turn into -1.
    // Numbers too big for 64 bits are parsed as floats and refused in the last branch.
    if (it->is_number_unsigned()) {
        const auto raw = it->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(kMaxAmount)) return std::nullopt;
        value = static_cast<std::int64_t>(raw);
    } else if (it->is_number_integer()) {
        // Parsed text gets here only with a minus sign, such as -5, and the range check below
        // refuses it.
        value = it->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (value < 1 || value > kMaxAmount) return std::nullopt;
    return value;
}

constexpr std::size_t kMaxIdempotencyKey = 200;

// The caller's "Idempotency-Key" (empty when none): a repeated payment under it answers the first
// one's result.
std::string IdempotencyKey(const httplib::Request& req) {
    return req.get_header_value("Idempotency-Key");
}

// False, with a 400 written, for a key too long to keep.
bool KeyUsable(const httplib::Request& req, httplib::Response& res) {
    // The header is optional: without it the key is empty and passes. The size counts bytes, and
    // exactly 200 is still accepted.
    if (IdempotencyKey(req).size() <= kMaxIdempotencyKey) return true;
    Fail(res, 400, "Idempotency-Key is longer than " + std::to_string(kMaxIdempotencyKey) + " bytes");
    return false;
}

// Declared ahead because CreateRequest uses it before its definition.
std::string LedgerMessage(LedgerError error);

std::string AmountMessage(const char* key) {
    return std::string(key) + " must be a whole number from 1 to " + std::to_string(kMaxAmount);
}

// The credential of an "Authorization: Bearer <token>" header; the scheme name ignores case.
std::optional<std::string> BearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    // The scheme with its space is 7 characters, so a header of 7 or fewer holds no token. "Bearer
    // x" has 8 and gives "x".
    if (header.size() <= kScheme.size() || LowerAscii(header.substr(0, kScheme.size())) != kScheme) {
        return std::nullopt;
    }
    std::string token = header.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.erase(token.begin());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    // A header with only spaces after the scheme is trimmed to nothing and counts as having no
    // token.
    if (token.empty()) return std::nullopt;
    return token;
}

bool HasServerToken(const ServiceContext& context, const httplib::Request& req) {
    const auto token = BearerToken(req);
    return token && SecretsEqual(*token, context.settings.serverApiToken);
}

// The user behind a bearer access token or guest token, or a 401 already written.
std::optional<UserRow> Authenticate(ServiceContext& context, const httplib::Request& req,
                                    httplib::Response& res) {
    const auto token = BearerToken(req);
    if (token) {
        // Access tokens are looked up with the current time, guest tokens without it. A missing,
        // unknown or expired token ends in the same 401, so the reply does not tell which it was.
        if (auto user = context.ledger.UserByAccessToken(*token, context.Now())) return user;
        if (auto user = context.ledger.UserByGuestToken(*token)) return user;
    }
    Fail(res, 401, "Invalid or expired access token");
    return std::nullopt;
}

json UserJson(const UserRow& user) {
    return json{{"userId", user.id},
                {"displayName", user.displayName},
                {"email", user.email},
                {"emailVerified", user.emailVerified}};
}

json AccountJson(const AccountRow& account) {
    return json{{"id", account.id},
                {"address", account.address},
                {"created", IsoTime(account.created)},
                {"userId", account.userId}};
}

json RequestJson(const ServiceContext& context, const RequestRow& request) {
    // One address serves both as the endpoint and, with "?inline=true" added, as the frame's
    // source, so the two cannot drift apart.
    const std::string page = context.baseUrl + "/requests/" + request.id;
    return json{{"id", request.id},
                {"tokens", request.tokens},
                {"appId", request.clientId},
                {"appAddress", request.payeeAddress},
                {"embedCode", "<iframe src=\"" + page + "?inline=true\"></iframe>"},
                {"description", request.description},
                {"type", "transfer"},
                {"endpoint", page},
                {"userId", request.userId},
                {"created", IsoTime(request.created)}};
}

// Token replies are read by the client as string-to-string maps, so every value is a string.
void TokenGrant(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // The client is authenticated before the ledger is asked about any code or refresh token, so a
    // caller with wrong credentials cannot touch either.
    auto body = ReadObject(req, res);
    if (!body) return;
    const auto grantType = StringField(*body, "grant_type");
    const auto clientId = StringField(*body, "client_id");
    const auto clientSecret = StringField(*body, "client_secret");
    // Fail returns void, so `return Fail(...)` writes the reply and leaves the handler in one
    // step. The handlers below rely on this: code after a refusal must not run, or it would
    // overwrite the reply.
    if (!grantType) return Fail(res, 400, "grant_type is required");
    // Missing credentials fail client authentication like wrong ones (401). Both are compared, in
    // constant time, so the reply does not tell which one was wrong.
    const bool idOk = clientId && SecretsEqual(*clientId, context.settings.clientId);
    const bool secretOk = clientSecret && SecretsEqual(*clientSecret, context.settings.clientSecret);
    if (!idOk || !secretOk) return Fail(res, 401, "Invalid client credentials");

    // The clock is read once, so the issue time and the expiry agree. The lifetime's count is
    // added as it is and must therefore be in the same unit as Now().
    const std::int64_t now = context.Now();
    const std::int64_t expiresAt = now + context.settings.accessTokenLifetime.count();
    if (*grantType == "authorization_code") {
        const auto code = StringField(*body, "code");
        if (!code) return Fail(res, 400, "code is required");
        // The client id goes to the ledger with the code, and the user comes from the ledger's
        // answer, never from the body.
        const auto userId = context.ledger.RedeemAuthorizationCode(*code, *clientId, now);
        if (!userId) return Fail(res, 401, "Invalid or expired authorization code");
        const std::string refresh = context.ledger.IssueRefreshToken(*userId, *clientId, now);
        const std::string access = context.ledger.IssueAccessToken(*userId, *clientId, expiresAt, now);
        return Reply(res, 200,
                     json{{"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"}});
    }
    if (*grantType == "refresh_token") {
        const auto refresh = StringField(*body, "refresh_token");
        if (!refresh) return Fail(res, 400, "refresh_token is required");
        const auto userId = context.ledger.UserOfRefreshToken(*refresh, *clientId);
        if (!userId) return Fail(res, 401, "Invalid refresh token");
        // Only a new access token is issued; the reply has no refresh_token, so the client goes on
        // using the one it sent.
        const std::string access = context.ledger.IssueAccessToken(*userId, *clientId, expiresAt, now);
        return Reply(res, 200, json{{"access_token", access}, {"token_type", "Bearer"}});
    }
    // Reached only after client authentication: an unknown grant type sent with wrong credentials
    // gets the 401 instead.
    Fail(res, 400, "Unsupported grant_type");
}

void NewGuestAccount(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!HasServerToken(context, req)) return Fail(res, 401, "Invalid server token");
    // Nothing in the body is used, but it must still be a JSON object: "{}" passes, an empty body
    // is a 400.
    if (!ReadObject(req, res)) return;
    const NewGuest guest = context.ledger.CreateGuest(context.settings.guestGrant, context.Now());
    // The guest token goes out under the name "access_token"; sent back as a bearer token, it is
    // matched by the second lookup in Authenticate.
    Reply(res, 200,
          json{{"access_token", guest.guestToken},
               {"firebase_token", guest.firebaseToken},
               {"userId", guest.user.id}});
}

void Me(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    auto user = Authenticate(context, req, res);
    if (!user) return;
    Reply(res, 200, UserJson(*user));
}

void Accounts(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    auto user = Authenticate(context, req, res);
    if (!user) return;
    // Starting from an explicit array makes a user without accounts get [] and not null.
    json list = json::array();
    for (const auto& account : context.ledger.AccountsOfUser(user->id)) list.push_back(AccountJson(account));
    Reply(res, 200, list);
}

// The account named by the path, or a 400/404 already written.
std::optional<AccountRow> PathAccount(ServiceContext& context, const httplib::Request& req,
                                      httplib::Response& res) {
    // The first capture group of the route's pattern. Its form is checked before the ledger is
    // asked, which separates a malformed address (400) from a well-formed but unknown one (404).
    const std::string address = req.matches[1];
    if (!IsAccountAddress(address)) {
        Fail(res, 400, "Invalid account address");
        return std::nullopt;
    }
    auto account = context.ledger.AccountByAddress(address);
    if (!account) Fail(res, 404, "Unknown account");
    return account;
}

void Balance(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    auto account = PathAccount(context, req, res);
    if (!account) return;
    Reply(res, 200,
          json{{"zinnets", account->zinnets},
               {"formattedZinnets", FormatAmount(account->zinnets)},
               {"ethers", account->ethers},
               {"formattedEthers", FormatAmount(account->ethers)}});
}

void Rewards(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    auto account = PathAccount(context, req, res);
    if (!account) return;
    const std::int64_t pending = context.ledger.PendingRewards(account->id);
    Reply(res, 200, json{{"rewardAmount", pending}, {"rewardAmountFormatted", FormatAmount(pending)}});
}

void CreateRequest(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // The request belongs to the authenticated user, and the payee is the game account from the
    // settings. Neither is read from the body, so a caller cannot create a request for someone
    // else or redirect the payment. All fields are checked before the ledger is called, so a
    // refused body creates nothing.
    auto user = Authenticate(context, req, res);
    if (!user || !KeyUsable(req, res)) return;
    auto body = ReadObject(req, res);
    if (!body) return;
    const auto tokens = AmountField(*body, "tokens");
    if (!tokens) return Fail(res, 400, AmountMessage("tokens"));
    // The description may be left out and is then empty, but an explicit null is refused as not a
    // string. The limit counts bytes, not letters: 251 two-byte UTF-8 letters make 502 and are too
    // long.
    std::string description;
    if (auto it = body->find("description"); it != body->end()) {
        if (!it->is_string()) return Fail(res, 400, "description must be a string");
        description = it->get<std::string>();
        if (description.size() > 500) return Fail(res, 400, "description is longer than 500 bytes");
    }
    const auto appId = StringField(*body, "app_id");
    if (!appId) return Fail(res, 400, "app_id is required");
    if (*appId != context.settings.clientId) return Fail(res, 400, "Unknown app_id");
    LedgerError error = LedgerError::None;
    const auto request =
        context.ledger.CreateRequest(user->id, *appId, LowerAscii(context.settings.gameAccountAddress),
                                     *tokens, description, context.Now(), IdempotencyKey(req), &error);
    // The ledger gives its reason through `error`, and whichever it is, the answer is 409: by now
    // the body itself has passed its checks.
    if (!request) return Fail(res, 409, LedgerMessage(error));
    Reply(res, 200, RequestJson(context, *request));
}

std::string LedgerMessage(LedgerError error) {
    // There is no default case, so compilers that check enum switches can point out a new
    // LedgerError without a text; the return after the switch catches any value not listed.
    // AutoApprove and Award test for None before they ask for a message.
    switch (error) {
        case LedgerError::None:
            return "";
        case LedgerError::UnknownAccount:
            return "Unknown account";
        case LedgerError::UnknownUser:
            return "Unknown user";
        case LedgerError::UnknownRequest:
            return "Unknown request";
        case LedgerError::NotPending:
            return "Request is not pending";
        case LedgerError::InsufficientBalance:
            return "Insufficient balance";
        case LedgerError::BalanceLimit:
            return "Balance limit exceeded";
        case LedgerError::AccountNotOwned:
            return "Address does not belong to the user";
        case LedgerError::EmailTaken:
            return "E-mail already registered";
        case LedgerError::KeyReused:
            return "Idempotency-Key was used for another payment";
    }
    return "Refused";
}

void AutoApprove(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // The checks run from the caller to the details: server token, the setting that allows
    // auto-approval, the key's length, the body, then the stored request. A caller without the
    // token therefore learns neither whether the feature is on nor whether a request exists.
    if (!HasServerToken(context, req)) return Fail(res, 401, "Invalid server token");
    if (!context.settings.allowAutoApproval)
        return Fail(res, 403, "Auto-approval is not enabled for this app");
    if (!KeyUsable(req, res)) return;
    auto body = ReadObject(req, res);
    if (!body) return;
    const auto clientId = StringField(*body, "clientId");
    const auto userId = StringField(*body, "userId");
    const auto address = StringField(*body, "address");
    if (!clientId || !userId || !address) return Fail(res, 400, "clientId, userId and address are required");
    if (!IsAccountAddress(*address)) return Fail(res, 400, "Invalid account address");
    if (*clientId != context.settings.clientId)
        return Fail(res, 403, "clientId does not match the server token");

    const std::string requestId = req.matches[1];
    // The path names the request, and the body must agree with what was stored for it: another app
    // gets 403, another user 400. The body has no say in the amount, and none is passed to
    // ApproveRequest below.
    const auto request = context.ledger.RequestById(requestId);
    if (!request) return Fail(res, 404, "Unknown request");
    if (request->clientId != *clientId) return Fail(res, 403, "The request belongs to another app");
    if (request->userId != *userId) return Fail(res, 400, "userId does not match the request");

    // The checks above looked at a copy read earlier, and the request may have changed since, so
    // the ledger's own answer decides and each of its refusals has to be handled here.
    const PaymentOutcome outcome =
        context.ledger.ApproveRequest(requestId, *address, context.Now(), IdempotencyKey(req));
    // Gone meanwhile: it had expired.
    if (outcome.error == LedgerError::UnknownRequest) return Fail(res, 404, "Unknown request");
    // Every other refusal is a 400, KeyReused included, because the client takes the message from
    // that status; Award answers 409 for a reused key.
    if (outcome.error != LedgerError::None) return Fail(res, 400, LedgerMessage(outcome.error));
    Reply(res, 200, json{{"txId", outcome.txHash}});
}

// Awards are paid from the app's own account; the client sends the bare server token.
void Award(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    const auto bearer = BearerToken(req);
    // Without the Bearer scheme the whole header is taken as the token. Both choices are local
    // strings that live to the end of the handler, so the reference stays valid. A missing header
    // gives an empty token, refused before any comparison.
    const std::string& token = bearer ? *bearer : header;
    if (token.empty() || !SecretsEqual(token, context.settings.serverApiToken)) {
        return Fail(res, 401, "Invalid server token");
    }
    const std::string address = req.matches[1];
    if (!IsAccountAddress(address)) return Fail(res, 400, "Invalid account address");
    // Both sides are lowered because the same address may be written in mixed case; without that,
    // a difference in letter case alone would give a 403.
    if (LowerAscii(address) != LowerAscii(context.settings.gameAccountAddress)) {
        return Fail(res, 403, "The server token may only pay from the app's own account");
    }
    if (!KeyUsable(req, res)) return;
    auto body = ReadObject(req, res);
    if (!body) return;
    const auto amount = AmountField(*body, "amount");
    if (!amount) return Fail(res, 400, AmountMessage("amount"));
    const auto user = StringField(*body, "user");
    if (!user) return Fail(res, 400, "user is required");
    // Asked before paying so that a user id that does not exist gets its own message. Once this
    // has passed, UnknownUser from PayUser is reported as a user without an account.
    if (!context.ledger.UserById(*user)) return Fail(res, 404, "Unknown user");

    const PaymentOutcome outcome =
        context.ledger.PayUser(address, *user, *amount, context.Now(), IdempotencyKey(req));
    if (outcome.error == LedgerError::UnknownUser) return Fail(res, 404, "The user has no account");
    if (outcome.error == LedgerError::KeyReused) return Fail(res, 409, LedgerMessage(outcome.error));
    if (outcome.error != LedgerError::None) return Fail(res, 400, LedgerMessage(outcome.error));
    const auto accounts = context.ledger.AccountsOfUser(*user);
    // The reply names the first account listed for the user as the receiver. The list is read
    // after the payment, and the test for empty is needed because front() on an empty vector is
    // undefined.
    Reply(res, 200,
          json{{"txId", outcome.txHash},
               {"from", LowerAscii(address)},
               {"to", accounts.empty() ? std::string() : accounts.front().address}});
}

}  // namespace

void RegisterApiRoutes(httplib::Server& server, ServiceContext& context) {
    // Wraps a plain handler function in the two-argument form the server calls. The wrapper keeps
    // a reference to `context`, not a copy, so the context must outlive the server. The server
    // runs handlers on a pool of threads, so several may use that one context at the same time.
    auto bind = [&context](void (*handler)(ServiceContext&, const httplib::Request&, httplib::Response&)) {
        return [&context, handler](const httplib::Request& req, httplib::Response& res) {
            handler(context, req, res);
        };
    };
    server.Post("/v1/oauth/token", bind(TokenGrant));
    server.Post("/v1/new-guest", bind(NewGuestAccount));
    server.Get("/v1/me", bind(Me));
    server.Get("/v1/accounts", bind(Accounts));
    // In the patterns, [^/]+ takes exactly one path segment, and handlers read it as matches[1],
    // since matches[0] is the whole path: "/v1/accounts/abc/balance" gives "abc". A group added in
    // front of it would shift that index for PathAccount, Award or AutoApprove.
    server.Get(R"(/v1/accounts/([^/]+)/balance)", bind(Balance));
    server.Get(R"(/v1/accounts/([^/]+)/rewards)", bind(Rewards));
    server.Post(R"(/v1/accounts/([^/]+)/transfer)", bind(Award));
    server.Post("/v1/requests", bind(CreateRequest));
    server.Post(R"(/v1/requests/([^/]+)/autoApprove)", bind(AutoApprove));
}

}  // namespace Calvora::Services::WalletDetail
