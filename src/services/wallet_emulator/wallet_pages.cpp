// The wallet emulator's web pages: authorization, guest sign-up, transfer confirmation and the
// developer's access-token page. Plain HTML without scripts. What needs a password (or the guest's
// token) is a POST form; declining and cancelling are GET links. Every choice ends in a 302 to the
// game's deep-link scheme.
#include "platform/result.h"
#include "services/wallet_emulator/wallet_password.h"
#include "services/wallet_emulator/wallet_security.h"
#include "services/wallet_emulator/wallet_service.h"

#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>

namespace Calvora::Services::WalletDetail {
namespace {

// The fixed identity that AccessTokenPage works with. The e-mail is the lookup key, so later
// visits find the user that the first one made. It is written in lower case, the form in which
// EmailParam also delivers typed addresses.
constexpr const char* kLocalPlayerEmail = "player@trundlo.local";
constexpr const char* kLocalPlayerName = "Local Player";

using Query = std::initializer_list<std::pair<std::string, std::string>>;

// Appends the pairs in the order given: "/p" with {a, 1} and {b, 2} becomes "/p?a=1&b=2". The path
// must not hold a query yet, because the first separator is a question mark. Only values are
// encoded, so keys have to be plain literals. An empty value still yields "key=", which is why
// callers leave out an empty state themselves.
std::string WithQuery(const std::string& path, Query query) {
    std::string out = path;
    char separator = '?';
    for (const auto& [key, value] : query) {
        out += separator;
        out += key + "=" + UrlEncode(value);
        separator = '&';
    }
    return out;
}

// Takes plain text and an unescaped address. The address needs escaping too, since WithQuery joins
// pairs with ampersands. cssClass goes in as it is, so pass literals only.
std::string Link(const std::string& href, const std::string& text, const char* cssClass = "button") {
    return "<a class=\"" + std::string(cssClass) + "\" href=\"" + HtmlEscape(href) + "\">" +
           HtmlEscape(text) + "</a>";
}

// The values passed here include request parameters such as state and redirect_uri. Escaping keeps
// a quote in one of them from ending the attribute early.
std::string Hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
}

// A labelled field; `type` is "text", "email" or "password" (a password field is never filled in).
std::string Field(const std::string& label, const char* type, const std::string& name,
                  const std::string& value, const char* autocomplete) {
    // type and autocomplete are inserted unescaped and must stay literals; label, name and value
    // may hold any text.
    return "<label>" + HtmlEscape(label) + " <input type=\"" + type + "\" name=\"" + HtmlEscape(name) +
           "\" value=\"" + HtmlEscape(value) + "\" autocomplete=\"" + autocomplete + "\"></label>";
}

std::string Submit(const std::string& text) {
    return "<button class=\"button\" type=\"submit\">" + HtmlEscape(text) + "</button>";
}

// Gives an empty string for no error, so the form builders can add it unconditionally, on the
// first view as well as on a retry.
std::string Notice(const std::string& error) {
    return error.empty() ? std::string() : "<p class=\"error\" role=\"alert\">" + HtmlEscape(error) + "</p>";
}

// The title is plain text and is escaped here in both places where it appears. The body is
// inserted as finished HTML, so the caller has to escape everything variable in it before the
// call.
void Html(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    // Page addresses carry tokens: keep them out of caches and out of Referer headers.
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Blocks every kind of content that is not named, scripts and images included. The page's own
    // style block works only because inline styles are allowed, so adding an image, a font or an
    // external style sheet means extending this policy.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content(
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
            HtmlEscape(title) +
            "</title><style>"
            "body{font-family:sans-serif;margin:0;background:#f4f1ea;color:#222}"
            "main{max-width:32em;margin:0 auto;padding:1.5em}"
            "h1{font-size:1.4em}.amount{font-size:2em;font-weight:bold}"
            ".button{display:inline-block;margin:.4em .4em .4em 0;padding:.7em 1.4em;border-radius:.4em;"
            "background:#2d6a4f;color:#fff;text-decoration:none}"
            ".button.secondary{background:#777}form{margin-top:1.5em}label{display:block;margin:.5em 0}"
            "button.button{border:0;font-size:1em}.error{color:#b00020;font-weight:bold}"
            "code{word-break:break-all;background:#fff;padding:.3em}"
            "</style></head><body><main><p><strong>Zinnets wallet</strong> (local)</p><h1>" +
            HtmlEscape(title) + "</h1>" + body + "</main></body></html>\n",
        "text/html; charset=utf-8");
}

// The message is plain text. Without backHref the page has no link, which CheckApp and
// CheckRedirect rely on when they have no accepted redirect address to carry along.
void ErrorPage(httplib::Response& res, int status, const std::string& message,
               const std::string& backHref = "") {
    std::string body = "<p>" + HtmlEscape(message) + "</p>";
    if (!backHref.empty()) body += Link(backHref, "Back to the game");
    Html(res, status, "Something went wrong", body);
}

// A 302 into the game. The client splits the address on "?", "&" and "=" after unescaping it, so
// every value we send is either hex or plain words.
void ToGame(const ServiceContext& context, httplib::Response& res, Query query) {
    res.status = 302;
    res.set_header("Cache-Control", "no-store");
    // The target comes from the context, not from the request. The redirect_uri parameter is only
    // checked and handed from page to page; it never becomes the address that is sent to.
    res.set_header("Location", WithQuery(context.Scheme(), query));
}

// Reads query parameters and URL-encoded form fields alike, so GET and POST handlers share it. A
// missing parameter comes back as an empty string; where absence must differ from empty, use
// has_param, as RequestPage does.
std::string Param(const httplib::Request& req, const char* key) {
    return req.get_param_value(key);
}

// Checks client_id and redirect_uri; on failure writes an error page and never redirects, since an
// unverified redirect address must not receive anything.
bool CheckApp(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // A false return means the error response is already written, so the handler must return at
    // once without touching res again.
    if (Param(req, "client_id") != context.settings.clientId) {
        ErrorPage(res, 400, "This app is not registered with the wallet.");
        return false;
    }
    if (!context.IsRegisteredRedirect(Param(req, "redirect_uri"))) {
        ErrorPage(res, 400, "The redirect address is not registered for this app.");
        return false;
    }
    return true;
}

// The variant for pages whose links carry no client_id: the request pages and the guest's cancel
// link. As with CheckApp, false means that the response is complete.
bool CheckRedirect(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (context.IsRegisteredRedirect(Param(req, "redirect_uri"))) return true;
    ErrorPage(res, 400, "The redirect address is not registered for this app.");
    return false;
}

// Removes white space at both ends and keeps it inside. For " ab " begin stops at 1 and end at 3,
// giving "ab". For blanks only, begin runs up to end and the result is empty. The casts are needed
// because isspace is undefined for negative char values.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Checks the shape only: 3 to 254 bytes with exactly one "@" and something on either side. "a@b"
// passes, while "@ab", "ab@" and "a@b@c" fail. No dot is required in the domain.
bool IsValidEmail(const std::string& email) {
    if (email.size() < 3 || email.size() > 254) return false;
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == email.size() ||
        email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    for (unsigned char c : email) {
        // Reading bytes as unsigned matters: as signed values, the bytes of a UTF-8 letter would
        // be negative and fail the first comparison. This way bytes from 0x80 up are accepted.
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

// The limit counts bytes, so a two-byte UTF-8 letter uses two of the 64. Blanks are allowed;
// callers trim the name first, so one made of blanks only arrives empty and is refused.
bool IsValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name) {
        if (c < ' ' || c == 0x7f) return false;
    }
    return true;
}

// ---- authorization ----

// E-mail addresses are kept in lower case, so a sign-in does not depend on how one was typed.
std::string EmailParam(const httplib::Request& req) {
    return LowerAscii(Trimmed(Param(req, "email")));
}

// Serves the first view and each retry after a failed approval. A retry keeps the typed e-mail but
// leaves password and name empty.
void ShowAuthorizeForm(ServiceContext& context, httplib::Response& res, int status,
                       const std::string& redirect, const std::string& state, const std::string& email,
                       const std::string& error) {
    const std::string clientId = context.settings.clientId;
    // Each showing needs a new nonce, because AuthorizeApprove uses up the one it receives. All
    // authorization forms of the app share this purpose and so the limit of kMostConsents: with 20
    // live forms, opening another ends the oldest.
    const std::string consent = context.ledger.IssueConsent("authorize:" + clientId, context.Now());
    // The decline link carries no consent, because AuthorizeDecline changes nothing in the ledger.
    const std::string decline = WithQuery(
        "/oauth/authorize/decline", {{"client_id", clientId}, {"redirect_uri", redirect}, {"state", state}});
    // Redirect, state and client id travel as hidden fields, because the form posts to another
    // address without this page's query and AuthorizeApprove checks them afresh.
    std::string body = "<p><strong>" + HtmlEscape(context.settings.appName) +
                       "</strong> asks to see your wallet details and to request payments from you.</p>" +
                       Notice(error) + "<form method=\"post\" action=\"/oauth/authorize/approve\">" +
                       Hidden("client_id", clientId) + Hidden("redirect_uri", redirect) +
                       Hidden("consent", consent) + Hidden("state", state) +
                       Field("E-mail", "email", "email", email, "username") +
                       Field("Password", "password", "password", "", "current-password") +
                       Field("Name (new accounts only)", "text", "name", "", "nickname") +
                       "<p>A new e-mail makes a new wallet account with this password (at least " +
                       std::to_string(kMinPasswordLength) + " characters).</p>" + Submit("Approve") +
                       "</form>" + Link(decline, "Decline", "button secondary");
    Html(res, status, "Authorize " + context.settings.appName, body);
}

void AuthorizePage(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckApp(context, req, res)) return;
    const std::string state = Param(req, "state");
    // Only the code flow is offered. This refusal may go to the game rather than to an error page
    // because CheckApp has already accepted the app and its redirect address.
    if (Param(req, "response_type") != "code") {
        if (state.empty()) return ToGame(context, res, {{"error", "unsupported_response_type"}});
        return ToGame(context, res, {{"error", "unsupported_response_type"}, {"state", state}});
    }
    ShowAuthorizeForm(context, res, 200, Param(req, "redirect_uri"), state, "", "");
}

// The user behind an e-mail and password: signed in when the password matches, made when the
// e-mail is new. An error text otherwise, the same for an unknown password as for an account that
// has none, so the page does not tell which e-mails have accounts.
Engine::Result<UserRow> SignInOrSignUp(ServiceContext& context, const std::string& email,
                                       const std::string& password, std::string name) {
    // The lookup skips guests, so an e-mail held by a guest goes on to the sign-up path and is
    // refused by CreateLocalUser. For an existing account the name argument is ignored.
    if (auto user = context.ledger.RegisteredUserByEmail(email)) {
        if (PasswordMatches(password, context.ledger.PasswordRecordOf(user->id))) return *user;
        return Engine::Fail("Wrong e-mail or password.");
    }
    // Stands before the length check, so each unknown e-mail passes through it whatever the
    // password's length. It is the counterpart of the PasswordMatches call for a known e-mail.
    SpendPasswordCheck(password);
    // The length rule applies to new accounts only. A password of the wrong length for an existing
    // account is simply compared and does not reach this text.
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength) {
        return Engine::Fail("A new account needs a password of " + std::to_string(kMinPasswordLength) +
                            " to " + std::to_string(kMaxPasswordLength) + " characters.");
    }
    if (name.empty()) name = email.substr(0, email.find('@'));
    if (!IsValidName(name)) {
        return Engine::Fail("That name is not valid.");
    }
    UserRow user;
    // The ledger receives the finished password record, not the password. user is filled in by
    // this call and is used only when the result is None.
    const LedgerError made = context.ledger.CreateLocalUser(
        email, name, HashPassword(password), context.settings.guestGrant, context.Now(), &user);
    if (made != LedgerError::None) {
        // A guest holds the e-mail, or another sign-up won the race.
        return Engine::Fail("Wrong e-mail or password.");
    }
    return user;
}

// Checks run from cheap to costly: app, consent, e-mail shape, then the password. Each failure
// after CheckApp shows the form again, with a fresh consent.
void AuthorizeApprove(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckApp(context, req, res)) return;
    const std::string redirect = Param(req, "redirect_uri");
    const std::string state = Param(req, "state");
    const std::string email = EmailParam(req);
    const std::int64_t now = context.Now();
    // Redeeming uses up the nonce even if a later check fails. Sending the same form twice
    // therefore gives the second submission status 400 and a new form.
    if (!context.ledger.RedeemConsent(Param(req, "consent"), "authorize:" + context.settings.clientId, now)) {
        return ShowAuthorizeForm(context, res, 400, redirect, state, email,
                                 "This sign-in form has expired. Please sign in again.");
    }
    if (!IsValidEmail(email))
        return ShowAuthorizeForm(context, res, 400, redirect, state, email,
                                 "That e-mail address is not valid.");
    const auto user = SignInOrSignUp(context, email, Param(req, "password"), Trimmed(Param(req, "name")));
    if (!user) return ShowAuthorizeForm(context, res, 401, redirect, state, email, user.error());
    // The code is bound to this user and client. Its lifetime counts from the time read at the
    // start of the handler, before the password work.
    const std::string code = context.ledger.IssueAuthorizationCode(
        user->id, context.settings.clientId, now + context.settings.authorizationCodeLifetime.count());
    // The state is returned only if the game sent one, since an empty one would arrive as
    // "state=".
    if (state.empty()) return ToGame(context, res, {{"code", code}});
    ToGame(context, res, {{"code", code}, {"state", state}});
}

// Needs neither consent nor password, because it only reports the refusal and leaves the ledger
// alone.
void AuthorizeDecline(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckApp(context, req, res)) return;
    const std::string state = Param(req, "state");
    if (state.empty()) return ToGame(context, res, {{"error", "access_denied"}});
    ToGame(context, res, {{"error", "access_denied"}, {"state", state}});
}

// ---- guest sign-up ----

void ShowGuestForm(ServiceContext& context, httplib::Response& res, int status, const UserRow& guest,
                   const std::string& token, const std::string& redirect, std::string name, std::string email,
                   const std::string& error) {
    const std::string tag = guest.id.substr(0, 8);
    if (name.empty()) name = "Player " + tag;
    if (email.empty()) email = "guest-" + tag + "@trundlo.local";
    // The purpose holds the guest's id, so a nonce from one guest's form cannot complete the
    // sign-up of another, and guests do not push out each other's consents.
    const std::string consent = context.ledger.IssueConsent("guest:" + guest.id, context.Now());
    const std::string cancel = WithQuery("/guest/cancel", {{"redirect_uri", redirect}});
    std::string body =
        "<p>Create your wallet account to keep your Zinnets and use them in every game.</p>"
        "<p>Your guest balance moves with you.</p>" +
        Notice(error) + "<form method=\"post\" action=\"/guest/signup\">" + Hidden("token", token) +
        Hidden("client_id", context.settings.clientId) + Hidden("redirect_uri", redirect) +
        Hidden("consent", consent) + Field("Name", "text", "name", name, "nickname") +
        Field("E-mail", "email", "email", email, "username") +
        Field("Password", "password", "password", "", "new-password") +
        "<p>The password signs you in later (at least " + std::to_string(kMinPasswordLength) +
        " characters).</p>" + Submit("Sign up") + "</form>" + Link(cancel, "Cancel", "button secondary");
    Html(res, status, "Create your wallet account", body);
}

void GuestPage(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckApp(context, req, res)) return;
    const std::string redirect = Param(req, "redirect_uri");
    const std::string cancel = WithQuery("/guest/cancel", {{"redirect_uri", redirect}});
    if (Param(req, "response_type") != "code") {
        // Unlike the authorization page, the guest flow neither reads nor returns a state.
        return ToGame(context, res, {{"error", "unsupported_response_type"}});
    }
    const std::string token = Param(req, "token");
    // A successful sign-up ends the guest token, so reopening this page afterwards leads to the
    // error below, whose link returns to the game through /guest/cancel.
    const auto guest = context.ledger.UserByGuestToken(token);
    if (!guest) return ErrorPage(res, 400, "This guest account is unknown or already registered.", cancel);
    ShowGuestForm(context, res, 200, *guest, token, redirect, "", "", "");
}

void GuestSignUp(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckApp(context, req, res)) return;
    const std::string redirect = Param(req, "redirect_uri");
    const std::string cancel = WithQuery("/guest/cancel", {{"redirect_uri", redirect}});
    const std::string token = Param(req, "token");
    const auto guest = context.ledger.UserByGuestToken(token);
    if (!guest) return ErrorPage(res, 400, "This guest account is unknown or already registered.", cancel);
    const std::string name = Trimmed(Param(req, "name"));
    const std::string email = EmailParam(req);
    const std::string password = Param(req, "password");
    // Shows the form again with the typed name and e-mail but without the password. It captures by
    // reference and must not outlive this call. It needs the guest found above, so failures before
    // that lookup use ErrorPage instead.
    auto again = [&](int status, const std::string& error) {
        ShowGuestForm(context, res, status, *guest, token, redirect, name, email, error);
    };
    const std::int64_t now = context.Now();
    // Comes before the field checks, so the nonce is spent even when a field is wrong; the form
    // shown by again() carries a new one.
    if (!context.ledger.RedeemConsent(Param(req, "consent"), "guest:" + guest->id, now))
        return again(400, "This sign-up form has expired. Please try again.");
    if (!IsValidName(name)) return again(400, "Please give a name of 1 to 64 characters.");
    if (!IsValidEmail(email)) return again(400, "That e-mail address is not valid.");
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength) {
        return again(400, "Please choose a password of " + std::to_string(kMinPasswordLength) + " to " +
                              std::to_string(kMaxPasswordLength) + " characters.");
    }
    std::string userId;
    // The upgrade goes by the token, not by the guest found earlier, so the ledger decides anew
    // whether it is still live. If two submissions overlap, the one that comes after the upgrade
    // gets UnknownUser and the error page below.
    const LedgerError error =
        context.ledger.UpgradeGuest(token, name, email, HashPassword(password), &userId);
    // The one ledger error the user can correct in the form, so it leads back there instead of to
    // the error page.
    if (error == LedgerError::EmailTaken) return again(409, "That e-mail address is already registered.");
    if (error != LedgerError::None) {
        return ErrorPage(res, 400, "This guest account is unknown or already registered.", cancel);
    }
    const std::string code = context.ledger.IssueAuthorizationCode(
        userId, context.settings.clientId, now + context.settings.authorizationCodeLifetime.count());
    ToGame(context, res, {{"code", code}});
}

// Leaving the sign-up is an OAuth error redirect, not "cancel=true", which the client reserves for
// a cancelled transfer.
void GuestCancel(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // No token is asked for, because nothing changes: the guest account stays as it was and can
    // sign up later.
    if (!CheckRedirect(context, req, res)) return;
    ToGame(context, res, {{"error", "access_denied"}});
}

// ---- transfer confirmation ----

constexpr const char* kDeclined = "Declined by user";

// Issuing and redeeming must build exactly the same string, so both go through here. With the id
// in it, a nonce shown for one request cannot decide another.
std::string RequestPurpose(const std::string& id) {
    return "request:" + id;
}

// The deep link that reports a decided request's outcome, so a late visit still ends cleanly.
void FinalOutcome(const ServiceContext& context, httplib::Response& res, const RequestRow& request) {
    // A request that is neither approved nor declined falls through to "cancel=true". That is what
    // the return link sends for a request still pending, for example after its confirmation link
    // has expired.
    if (request.status == "approved")
        return ToGame(context, res, {{"requestId", request.id}, {"txId", request.txHash}});
    if (request.status == "declined")
        return ToGame(context, res, {{"requestId", request.id}, {"error", kDeclined}});
    ToGame(context, res, {{"cancel", "true"}});
}

// Only pending requests expire, so a decided one can still report its outcome later. The limit
// itself counts as expired: a request created at 1000 is live at 4599 and expired at 4600.
bool Expired(const ServiceContext& context, const RequestRow& request) {
    return request.status == "pending" && request.created + kRequestLifetime <= context.Now();
}

// A guest confirms with its session's firebase token, which the game puts into the page's address;
// a registered user with the account's password.
void ShowRequestPage(ServiceContext& context, httplib::Response& res, int status, const RequestRow& request,
                     bool guest, const std::string& redirect, const std::string& firebaseToken,
                     const std::string& error) {
    const std::string base = "/requests/" + request.id;
    const auto accounts = context.ledger.AccountsOfUser(request.userId);
    // Shows the first account because RequestApprove names no payer address and the ledger then
    // pays from that one. A user without accounts sees a balance of 0.
    const std::int64_t balance = accounts.empty() ? 0 : accounts.front().zinnets;
    // One nonce serves both the approve form and the decline link; whichever is used first spends
    // it. Cancel needs none, as it leaves the request undecided.
    const std::string consent = context.ledger.IssueConsent(RequestPurpose(request.id), context.Now());
    const std::string decline =
        WithQuery(base + "/decline", {{"consent", consent}, {"redirect_uri", redirect}});
    const std::string cancel = WithQuery(base + "/cancel", {{"redirect_uri", redirect}});
    std::string body = "<p><strong>" + HtmlEscape(context.settings.appName) +
                       "</strong> asks you to pay</p>" + "<p class=\"amount\">" +
                       HtmlEscape(FormatAmount(request.tokens)) + " Zinnets</p>";
    if (!request.description.empty()) body += "<p>" + HtmlEscape(request.description) + "</p>";
    body += "<p>Your balance: " + HtmlEscape(FormatAmount(balance)) + " Zinnets</p>";
    // Only a hint. The form stays usable, because the balance may change before it is sent and
    // ApproveRequest makes the real check.
    if (balance < request.tokens) body += "<p>Your balance is too low for this payment.</p>";
    // The parentheses around the choice are needed, since + binds tighter than the conditional
    // operator. A guest gets the token as a hidden field, a registered user a password field.
    body += Notice(error) + "<form method=\"post\" action=\"" + HtmlEscape(base + "/approve") + "\">" +
            Hidden("consent", consent) + Hidden("redirect_uri", redirect) +
            (guest ? Hidden("firebase_token", firebaseToken)
                   : Field("Password", "password", "password", "", "current-password")) +
            Submit("Approve") + "</form>" + Link(decline, "Decline", "button secondary") +
            Link(cancel, "Cancel", "button secondary");
    Html(res, status, "Confirm payment", body);
}

void RequestPage(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckRedirect(context, req, res)) return;
    const std::string id = req.matches[1];
    const std::string redirect = Param(req, "redirect_uri");
    const auto request = context.ledger.RequestById(id);
    if (!request) return ErrorPage(res, 404, "This payment request does not exist.");
    if (Expired(context, *request)) return ErrorPage(res, 404, "This payment request has expired.");
    const auto payer = context.ledger.UserById(request->userId);
    // A request whose user is not found counts as not a guest and so takes the password path.
    const bool guest = payer && payer->isGuest;
    const std::string firebaseToken = Param(req, "firebase_token");
    // A guest must present a matching token. A registered user may open the page without one and
    // gives the password on approval, but a token that is present gets checked for everyone. An
    // address made before a guest signed up is thus refused, as the upgrade ended that token.
    if ((guest || req.has_param("firebase_token")) &&
        !context.ledger.FirebaseTokenMatches(request->userId, firebaseToken)) {
        return ErrorPage(res, 403, "This payment request belongs to another wallet.");
    }
    const std::string back = WithQuery("/requests/" + id + "/return", {{"redirect_uri", redirect}});
    // A decided request gets a page without a form or a consent. Its link goes to the return
    // route, which sends the recorded outcome to the game.
    if (request->status != "pending") {
        const std::string outcome =
            request->status == "approved" ? "This payment was approved." : "This payment was declined.";
        return Html(res, 200, "Payment request",
                    "<p>" + HtmlEscape(outcome) + "</p>" + Link(back, "Back to the game"));
    }
    ShowRequestPage(context, res, 200, *request, guest, redirect, firebaseToken, "");
}

// Shared by approve and decline: a decided request reports its outcome; a pending one needs the
// consent of a page that was shown.
std::optional<RequestRow> PendingAction(ServiceContext& context, const httplib::Request& req,
                                        httplib::Response& res) {
    // An empty result means the response is already written, be it an error page or a redirect,
    // and the caller must just return.
    if (!CheckRedirect(context, req, res)) return std::nullopt;
    const std::string id = req.matches[1];
    auto request = context.ledger.RequestById(id);
    if (!request || Expired(context, *request)) {
        ErrorPage(res, 404, "This payment request does not exist.");
        return std::nullopt;
    }
    // Must stay ahead of the consent check. Someone who repeats a link or form has a spent nonce,
    // and would otherwise see an expiry error instead of the outcome.
    if (request->status != "pending") {
        FinalOutcome(context, res, *request);
        return std::nullopt;
    }
    if (!context.ledger.RedeemConsent(Param(req, "consent"), RequestPurpose(id), context.Now())) {
        // The link leads to the return route, which answers "cancel=true" while the request is
        // pending, so the game can open the page again.
        ErrorPage(res, 400, "This confirmation link has expired.",
                  WithQuery("/requests/" + id + "/return", {{"redirect_uri", Param(req, "redirect_uri")}}));
        return std::nullopt;
    }
    return request;
}

// Pays only with the payer's credential: the guest's firebase token or the account's password.
void RequestApprove(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    const auto request = PendingAction(context, req, res);
    if (!request) return;
    const auto payer = context.ledger.UserById(request->userId);
    const bool guest = payer && payer->isGuest;
    const std::string redirect = Param(req, "redirect_uri");
    const std::string firebaseToken = Param(req, "firebase_token");
    // The token is checked again although RequestPage has done so, because this POST is a request
    // of its own and can arrive without that check.
    if (guest && !context.ledger.FirebaseTokenMatches(request->userId, firebaseToken)) {
        return ErrorPage(res, 403, "This payment request belongs to another wallet.");
    }
    if (!guest &&
        !PasswordMatches(Param(req, "password"), context.ledger.PasswordRecordOf(request->userId))) {
        // PendingAction has spent the consent by now, so the page is built anew with a fresh one;
        // otherwise a second try with the right password would fail.
        return ShowRequestPage(context, res, 401, *request, false, redirect, "", "Wrong password.");
    }
    // The empty address selects the user's first account, the one whose balance was shown. No
    // idempotency key is given, so a request decided in the meantime is reported as NotPending.
    const PaymentOutcome outcome = context.ledger.ApproveRequest(request->id, "", context.Now());
    switch (outcome.error) {
        case LedgerError::None:
            return ToGame(context, res, {{"requestId", request->id}, {"txId", outcome.txHash}});
        case LedgerError::NotPending:
            // Another visit decided the request after PendingAction had read it. The copy in the
            // outcome is the current one; the local copy still says pending.
            return FinalOutcome(context, res, outcome.request);
        case LedgerError::InsufficientBalance:
            return ToGame(context, res, {{"requestId", request->id}, {"error", "Insufficient balance"}});
        // Covers the remaining ledger errors, such as UnknownRequest when the request expired and
        // was purged just before the payment.
        default:
            return ToGame(context, res, {{"requestId", request->id}, {"error", "Payment failed"}});
    }
}

void RequestDecline(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    const auto request = PendingAction(context, req, res);
    if (!request) return;
    const PaymentOutcome outcome = context.ledger.DeclineRequest(request->id, context.Now());
    // If the request was approved between the two ledger calls, the game is told of that payment
    // and not of a decline.
    if (outcome.error == LedgerError::NotPending) return FinalOutcome(context, res, outcome.request);
    ToGame(context, res, {{"requestId", request->id}, {"error", kDeclined}});
}

// Cancel leaves the request pending; the game may show the page again.
void RequestCancel(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckRedirect(context, req, res)) return;
    if (!context.ledger.RequestById(req.matches[1]))
        return ErrorPage(res, 404, "This payment request does not exist.");
    ToGame(context, res, {{"cancel", "true"}});
}

// Reports only, so it asks for no consent or credential. It has no expiry check either: an old
// pending request that is still stored gives "cancel=true".
void RequestReturn(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!CheckRedirect(context, req, res)) return;
    const auto request = context.ledger.RequestById(req.matches[1]);
    if (!request) return ErrorPage(res, 404, "This payment request does not exist.");
    FinalOutcome(context, res, *request);
}

// ---- developer pages ----

// For runs inside a development host: shows the local player a refresh token to paste into the game.
void AccessTokenPage(ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    // Both comparisons are made before either result is tested, and the error text is the same for
    // both, so the answer does not tell which value was wrong.
    const bool idOk = SecretsEqual(Param(req, "app_id"), context.settings.clientId);
    const bool keyOk = SecretsEqual(Param(req, "app_key"), context.settings.clientSecret);
    if (!idOk || !keyOk) return ErrorPage(res, 401, "Unknown app id or key.");
    const std::int64_t now = context.Now();
    // The starting grant is passed on each visit but applies only when the user is first created.
    const UserRow user = context.ledger.FindOrCreateLocalUser(kLocalPlayerEmail, kLocalPlayerName,
                                                              context.settings.guestGrant, now);
    const std::string token = context.ledger.IssueRefreshToken(user.id, context.settings.clientId, now);
    Html(res, 200, "Refresh token",
         "<p>Refresh token of " + HtmlEscape(user.displayName) + " for " +
             HtmlEscape(context.settings.appName) + ". Paste it into the game's code entry.</p><p><code>" +
             HtmlEscape(token) + "</code></p>");
}

void IndexPage(ServiceContext& context, const httplib::Request&, httplib::Response& res) {
    Html(res, 200, "Local wallet",
         "<p>This is the local wallet service for " + HtmlEscape(context.settings.appName) +
             ". Its API is at <code>" + HtmlEscape(context.baseUrl + "/v1") + "</code>.</p>");
}

}  // namespace

// The handlers hold a reference to the context and run long after this function has returned, so
// the context must outlive the server.
void RegisterPageRoutes(httplib::Server& server, ServiceContext& context) {
    auto bind = [&context](void (*handler)(ServiceContext&, const httplib::Request&, httplib::Response&)) {
        // The handler pointer is copied, because it is a parameter of bind and gone after the
        // call. The context reference still refers to the caller's object.
        return [&context, handler](const httplib::Request& req, httplib::Response& res) {
            handler(context, req, res);
        };
    };
    server.Get("/", bind(IndexPage));
    server.Get("/oauth/authorize", bind(AuthorizePage));
    // Approvals and sign-up are POST routes, so passwords travel in the request body and not in
    // the address.
    server.Post("/oauth/authorize/approve", bind(AuthorizeApprove));
    server.Get("/oauth/authorize/decline", bind(AuthorizeDecline));
    server.Get("/guest", bind(GuestPage));
    server.Post("/guest/signup", bind(GuestSignUp));
    server.Get("/guest/cancel", bind(GuestCancel));
    // The group takes one path segment without a slash and becomes matches[1] in the handlers. The
    // pattern has to match the whole path, so this route does not catch the addresses ending in
    // /decline, /cancel or /return.
    server.Get(R"(/requests/([^/]+))", bind(RequestPage));
    server.Post(R"(/requests/([^/]+)/approve)", bind(RequestApprove));
    server.Get(R"(/requests/([^/]+)/decline)", bind(RequestDecline));
    server.Get(R"(/requests/([^/]+)/cancel)", bind(RequestCancel));
    server.Get(R"(/requests/([^/]+)/return)", bind(RequestReturn));
    server.Get("/access-token", bind(AccessTokenPage));
}

}  // namespace Calvora::Services::WalletDetail
