// Transfer requests, the confirmation page and its deep links, and auto-approval.
#include "services/wallet_emulator/wallet_ledger.h"
#include "wallet_fixture.h"

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <regex>
#include <thread>
#include <vector>

namespace WalletTest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for tests that start with one registered user already logged in. The helpers work
// through the pages as a browser would: they fetch a page, pick the link or form out of its body
// and follow it, so a test uses what the wallet actually served. The balance checks rely on the
// payer starting at 500 and the game account at 10'000.
class Transfers : public RunningWallet {
protected:
    // The login goes to the wallet, so the base set-up has to come before it.
    void SetUp() override {
        RunningWallet::SetUp();
        const json login = LoginRegisteredUser();
        token = login["access_token"];
        address = FirstAddress(token);
    }

    // Opens the confirmation page and follows its link that starts with /requests/<id>/<action>;
    // "approve" submits its form, with the password of a registered user.
    Reply Follow(const std::string& requestId, const std::string& action,
                 const std::string& firebaseToken = "") {
        const Reply page = Get(RequestPagePath(requestId, firebaseToken));
        EXPECT_EQ(page.status, 200) << page.body;
        // An empty password makes Approve submit the form as served. That is the guest path, where
        // the firebase token given to the page takes the place of a password.
        if (action == "approve") return Approve(page, requestId, firebaseToken.empty() ? kPassword : "");
        // The link is read from the page instead of being built here, because a decline link
        // without the page's own parameters is refused.
        const auto link = FindLink(page.body, "/requests/" + requestId + "/" + action);
        // EXPECT and not ASSERT, since a fatal assertion can only return from a void function. A
        // missing link is recorded as a failure and an empty Reply goes back.
        EXPECT_TRUE(link) << page.body;
        return link ? Get(*link) : Reply{};
    }
    // Takes a page that was already fetched, so a test can check its text first and then submit
    // that same page's form.
    Reply Approve(const Reply& page, const std::string& requestId, const std::string& password = kPassword) {
        const auto form = FindForm(page.body, "/requests/" + requestId + "/approve");
        EXPECT_TRUE(form) << page.body;
        // The expectation above does not stop the function, so this return keeps the empty
        // optional from being dereferenced.
        if (!form) return Reply{};
        if (password.empty()) return Submit(*form);
        return Submit(*form, {{"password", password}});
    }
    // Fetches a new page without a firebase token, which suits only requests of registered users.
    // The status is not checked: false means just that the body held no approval form for this
    // request.
    bool OffersApproval(const std::string& requestId) {
        return FindForm(Get(RequestPagePath(requestId)).body, "/requests/" + requestId + "/approve")
            .has_value();
    }

    // Sends the server token by default, as auto-approval is refused with 401 for a user's own
    // token.
    Reply AutoApprove(const std::string& requestId, const json& body,
                      const std::string& authorization = "Bearer " + std::string(kServerToken)) {
        return PostJson("/v1/requests/" + requestId + "/autoApprove", body, authorization);
    }

    // Builds a new, fully valid body for the fixture's user on each call, so a test can spoil one
    // field of its copy and leave the others right.
    json ApproveBody() {
        return {{"clientId", kClientId}, {"userId", UserIdOf(token)}, {"address", address}};
    }

    // Access token of the registered user; requests created with it are paid by that user.
    std::string token;
    // First address of that user, the account whose balance the tests watch.
    std::string address;
};

TEST_F(Transfers, CreatedRequestHasEveryTransferRequestField) {
    const json request = CreateRequest(token, 100, "Extra life");
    // regex_match has to match the whole string, so the id is exactly 36 characters of lowercase
    // hex and hyphens. A missing id becomes "" and fails the match instead of throwing.
    EXPECT_TRUE(std::regex_match(request.value("id", ""), std::regex("[0-9a-f-]{36}")));
    EXPECT_EQ(request["tokens"], 100);
    EXPECT_EQ(request["appId"], kClientId);
    EXPECT_EQ(request["appAddress"], kGameAccount);
    EXPECT_EQ(request["description"], "Extra life");
    EXPECT_EQ(request["type"], "transfer");
    EXPECT_EQ(request["userId"], UserIdOf(token));
    EXPECT_TRUE(request["embedCode"].is_string());
    EXPECT_EQ(request["endpoint"], Wallet().BaseUrl() + "/requests/" + request["id"].get<std::string>());
    EXPECT_TRUE(request["created"].is_string());

    // A request created without a description reports an empty string, not null or a missing
    // field.
    EXPECT_EQ(CreateRequest(token, 5)["description"], "");
    // Creating a request moves nothing.
    EXPECT_EQ(BalanceOf(address), 500);
}

TEST_F(Transfers, CreationRefusesBadInput) {
    // Bodies are kept as raw text so that broken JSON, an array and an empty body fit in the same
    // table. Two rows probe number ranges: 2147483648 is one more than a signed 32-bit integer
    // holds, and 18446744073709551615 is the largest unsigned 64-bit value, which would turn into
    // -1 if it were cast to a signed one.
    const struct {
        const char* name;
        std::string body;
        std::string authorization;
        int status;
    } cases[] = {
        {"no bearer", json{{"tokens", 1}, {"app_id", kClientId}}.dump(), "", 401},
        {"server token as bearer", json{{"tokens", 1}, {"app_id", kClientId}}.dump(), Bearer(kServerToken),
         401},
        {"zero", json{{"tokens", 0}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"negative", json{{"tokens", -5}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"fraction", json{{"tokens", 1.5}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"whole float", R"({"tokens": 10.0, "app_id": "trundlo-test-app"})", Bearer(token), 400},
        {"text", json{{"tokens", "10"}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"boolean", json{{"tokens", true}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"beyond 32 bits", json{{"tokens", 2147483648LL}, {"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"huge", R"({"tokens": 18446744073709551615, "app_id": "trundlo-test-app"})", Bearer(token), 400},
        {"missing tokens", json{{"app_id", kClientId}}.dump(), Bearer(token), 400},
        {"missing app", json{{"tokens", 1}}.dump(), Bearer(token), 400},
        {"other app", json{{"tokens", 1}, {"app_id", "other"}}.dump(), Bearer(token), 400},
        {"description not text", json{{"tokens", 1}, {"description", 3}, {"app_id", kClientId}}.dump(),
         Bearer(token), 400},
        {"broken JSON", "{\"tokens\": 1,", Bearer(token), 400},
        {"array", "[1]", Bearer(token), 400},
        {"empty", "", Bearer(token), 400},
    };
    for (const auto& c : cases) {
        const Reply reply = Post("/v1/requests", c.body, c.authorization);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // The default "" makes a reply without a message fail here, so each refusal has to explain
        // itself.
        EXPECT_TRUE(reply.Json().value("message", "").size() > 0) << c.name;
    }
    // The largest accepted amount, one below the refused 2147483648. It is far above the balance
    // of 500 and still gets 200, so creation checks the range but not whether the user can pay.
    EXPECT_EQ(Post("/v1/requests", json{{"tokens", 2147483647}, {"app_id", kClientId}}.dump(), Bearer(token))
                  .status,
              200);
}

TEST_F(Transfers, ApprovalOnThePagePaysTheGameAndReturnsTheTransaction) {
    const std::string id = CreateRequest(token, 120, "Extra life")["id"];
    const Reply page = Get(RequestPagePath(id));
    ASSERT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("120 Zinnets"));
    EXPECT_THAT(page.body, HasSubstr("Extra life"));
    // The page has to work with plain links and forms, without scripts.
    EXPECT_THAT(page.body, Not(HasSubstr("<script")));

    const Reply redirect = Approve(page, id);
    ASSERT_EQ(redirect.status, 302) << redirect.body;
    // The pattern covers the whole location, so an extra parameter or a different order fails. The
    // dots of the scheme are escaped to match only themselves.
    EXPECT_TRUE(std::regex_match(
        redirect.location,
        std::regex(R"(com\.calvora\.trundlo://\?requestId=[0-9a-f-]{36}&txId=0x[0-9a-f]{64})")))
        << redirect.location;
    const auto query = DeepLinkQuery(redirect.location);
    EXPECT_EQ(query.size(), 2u);
    EXPECT_EQ(query.at("requestId"), id);
    // 500 - 120 = 380 for the payer and 10'000 + 120 = 10'120 for the game, so the amount is
    // neither lost nor doubled.
    EXPECT_EQ(BalanceOf(address), 380);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'120);

    // A late visit reports the same outcome and charges nothing more.
    const Reply again = Follow(id, "return");
    // Comparing the whole location also compares the txId, so the later visit must report the
    // first transaction and not a new one.
    EXPECT_EQ(again.location, redirect.location);
    EXPECT_EQ(BalanceOf(address), 380);
}

TEST_F(Transfers, DeclineReportsAnErrorAndMovesNothing) {
    const std::string id = CreateRequest(token, 50)["id"];
    const Reply redirect = Follow(id, "decline");
    ASSERT_EQ(redirect.status, 302);
    const auto query = DeepLinkQuery(redirect.location);
    // Exactly two parameters, requestId and error, which rules out a txId beside the error.
    EXPECT_EQ(query.size(), 2u) << redirect.location;
    EXPECT_EQ(query.at("requestId"), id);
    EXPECT_EQ(query.at("error"), "Declined by user");
    EXPECT_EQ(BalanceOf(address), 500);

    // Decided: the page offers no approval any more, and its way back repeats the outcome.
    EXPECT_FALSE(OffersApproval(id));
    EXPECT_EQ(Follow(id, "return").location, redirect.location);
}

// Unlike a decline, a cancel decides nothing. Its deep link carries no requestId, and the same
// request can still be approved afterwards: 500 - 50 = 450.
TEST_F(Transfers, CancelLeavesTheRequestPending) {
    const std::string id = CreateRequest(token, 50)["id"];
    const Reply cancel = Follow(id, "cancel");
    EXPECT_EQ(cancel.status, 302);
    EXPECT_EQ(cancel.location, "com.calvora.trundlo://?cancel=true");
    EXPECT_EQ(BalanceOf(address), 500);

    const Reply approve = Follow(id, "approve");
    EXPECT_EQ(DeepLinkQuery(approve.location).count("txId"), 1u) << approve.location;
    EXPECT_EQ(BalanceOf(address), 450);
}

TEST_F(Transfers, ApprovalBeyondTheBalanceFailsAndKeepsTheRequestPending) {
    // One more than the balance of 500, the smallest amount that cannot be paid.
    const std::string id = CreateRequest(token, 501)["id"];
    const Reply page = Get(RequestPagePath(id));
    EXPECT_THAT(page.body, HasSubstr("too low"));
    // The page warns about the balance but still holds the form, so the approval can be sent. The
    // refusal then comes back to the app through the deep link, not as an error page.
    const Reply redirect = Approve(page, id);
    const auto query = DeepLinkQuery(redirect.location);
    EXPECT_EQ(query.at("requestId"), id);
    EXPECT_EQ(query.at("error"), "Insufficient balance");
    EXPECT_EQ(BalanceOf(address), 500);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'000);
    EXPECT_TRUE(OffersApproval(id));
}

TEST_F(Transfers, ApproveAndDeclineLinksNeedAShownPage) {
    const std::string id = CreateRequest(token, 10)["id"];
    const std::string redirect = std::string("&redirect_uri=") + kScheme;
    const Reply page = Get(RequestPagePath(id));
    // The form and the decline link below come from the same page view, which matters at the end,
    // where using one settles what the other does.
    const auto approve = FindForm(page.body, "/requests/" + id + "/approve");
    ASSERT_TRUE(approve);
    const std::string decline = *FindLink(page.body, "/requests/" + id + "/decline");
    // The values replace fields of the served form. The password is right in each row, so only the
    // changed consent or redirect can cause the 400.
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
    } refusedApprovals[] = {
        {"approve without consent", {{"consent", ""}, {"password", kPassword}}},
        {"approve with a made-up consent", {{"consent", "00112233"}, {"password", kPassword}}},
        {"approve to a foreign scheme", {{"redirect_uri", "evil://"}, {"password", kPassword}}},
    };
    for (const auto& c : refusedApprovals) {
        const Reply reply = Submit(*approve, c.values);
        EXPECT_EQ(reply.status, 400) << c.name;
        // A refusal must not redirect at all, least of all to the scheme the request named.
        EXPECT_TRUE(reply.location.empty()) << c.name;
    }
    // The link is made by hand and lacks the page's consent. The x=1 is only there so that the
    // redirect parameter can start with an ampersand.
    const Reply declineWithout = Get("/requests/" + id + "/decline?x=1" + redirect);
    EXPECT_EQ(declineWithout.status, 400);
    EXPECT_TRUE(declineWithout.location.empty());
    EXPECT_EQ(BalanceOf(address), 500);
    // The page's own form still works, once; the decline link of the same page is then spent.
    EXPECT_EQ(DeepLinkQuery(Submit(*approve, {{"password", kPassword}}).location).count("txId"), 1u);
    // Declining after the approval does not undo it: the reply carries the txId, and the balance
    // stays at 500 - 10 = 490.
    EXPECT_EQ(DeepLinkQuery(Get(decline).location).count("txId"), 1u);  // outcome of the decided request
    EXPECT_EQ(BalanceOf(address), 490);
}

TEST_F(Transfers, ApprovalPaysOnlyWithThePayersCredential) {
    const std::string id = CreateRequest(token, 10)["id"];
    // The one-click link of old: there is no such thing any more.
    EXPECT_EQ(Get("/requests/" + id + "/approve?redirect_uri=" + std::string(kScheme)).status, 404);
    // The first row sends the form just as served, the others fill in a password that does not
    // fit. All of them leave the rest of the form intact.
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
    } refused[] = {
        {"no password", {}},
        {"an empty password", {{"password", ""}}},
        {"a wrong password", {{"password", "a wrong password"}}},
    };
    for (const auto& c : refused) {
        // Each attempt opens a new page, so it brings a new consent and cannot be refused over one
        // that an earlier attempt used. That keeps the expected 401 tied to the password.
        const auto form = FindForm(Get(RequestPagePath(id)).body, "/requests/" + id + "/approve");
        ASSERT_TRUE(form) << c.name;
        const Reply reply = Submit(*form, c.values);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_TRUE(reply.location.empty()) << c.name;
        EXPECT_THAT(reply.body, HasSubstr("Wrong password.")) << c.name;
    }
    EXPECT_EQ(BalanceOf(address), 500);

    // A guest's page needs its firebase token to open, and its form pays only with it.
    const json guest = NewGuest();
    const std::string guestAddress = FirstAddress(guest["access_token"]);
    const std::string guestRequest = CreateRequest(guest["access_token"], 20)["id"];
    EXPECT_EQ(Get(RequestPagePath(guestRequest)).status, 403);
    for (const std::string& offered : {std::string(), std::string("zft_wrong")}) {
        // The page is opened with the right token and only the submitted field is replaced, so the
        // 403 comes from the check on the form and not from the one on the page.
        const auto form = FindForm(Get(RequestPagePath(guestRequest, guest["firebase_token"])).body,
                                   "/requests/" + guestRequest + "/approve");
        ASSERT_TRUE(form);
        const Reply reply = Submit(*form, {{"firebase_token", offered}});
        EXPECT_EQ(reply.status, 403) << "firebase token \"" << offered << "\"";
        EXPECT_TRUE(reply.location.empty());
    }
    EXPECT_EQ(BalanceOf(guestAddress), 500);
    // With the right token the same request still goes through, so the refused attempts above did
    // not decide it: 500 - 20 = 480.
    EXPECT_EQ(DeepLinkQuery(Follow(guestRequest, "approve", guest["firebase_token"]).location).count("txId"),
              1u);
    EXPECT_EQ(BalanceOf(guestAddress), 480);
}

// Rows a table of the ledger holds now.
std::int64_t RowsOf(const std::filesystem::path& db, const std::string& table) {
    sqlite3* handle = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        // SQLite cannot bind a table name as a parameter, so it is joined into the text; the
        // callers pass fixed names.
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        // Finalizing has to come before the close, because sqlite3_close refuses while a statement
        // is open. It does nothing for a null statement, so a failed prepare needs no branch of
        // its own.
        sqlite3_finalize(count);
    }
    // Also runs after a failed open, since SQLite may hand out a handle even then and it still has
    // to be released.
    sqlite3_close(handle);
    return rows;
}

TEST_F(Transfers, PageViewsAndAbandonedRequestsLeaveBoundedRows) {
    const std::filesystem::path db = settings.dataFolder / "wallet.db";
    const std::string id = CreateRequest(token, 10)["id"];
    // This form holds the oldest consent, the first to go once the later views pass the limit.
    const auto first = FindForm(Get(RequestPagePath(id)).body, "/requests/" + id + "/approve");
    ASSERT_TRUE(first);
    // Three times the limit, so rows would pile up well past the bound if old consents were not
    // removed.
    for (int view = 0; view < 3 * Calvora::Services::WalletDetail::kMostConsents; ++view)
        ASSERT_EQ(Get(RequestPagePath(id)).status, 200);
    EXPECT_LE(RowsOf(db, "consents"), Calvora::Services::WalletDetail::kMostConsents + 1);
    // The first page's approval went with the oldest consents.
    EXPECT_EQ(Submit(*first, {{"password", kPassword}}).status, 400);

    // Consents expire: a page left open too long approves nothing.
    const auto late = FindForm(Get(RequestPagePath(id)).body, "/requests/" + id + "/approve");
    // The clock behind now is moved by hand, so the test needs no waiting. It advances by exactly
    // the lifetime, which means a consent of that age already counts as expired.
    ASSERT_TRUE(late);
    *now += Calvora::Services::WalletDetail::kConsentLifetime;
    EXPECT_EQ(Submit(*late, {{"password", kPassword}}).status, 400);
    EXPECT_EQ(BalanceOf(address), 500);

    // A user keeps only the newest pending requests; an hour-old one is gone.
    std::vector<std::string> ids;
    // Together with the earlier request this makes the limit plus six. At most the limit may stay,
    // so the earlier request and the first five of this loop must go while the newest remains.
    for (int i = 0; i < Calvora::Services::WalletDetail::kMostPendingRequests + 5; ++i)
        ids.push_back(CreateRequest(token, 1)["id"]);
    EXPECT_EQ(Get(RequestPagePath(id)).status, 404);
    EXPECT_EQ(Get(RequestPagePath(ids.front())).status, 404);
    EXPECT_EQ(Get(RequestPagePath(ids.back())).status, 200);
    EXPECT_LE(RowsOf(db, "transfer_requests"), Calvora::Services::WalletDetail::kMostPendingRequests);
    // Built before the clock jumps, so the body does not depend on the user's token still being
    // accepted afterwards. The new login further down avoids the same dependence.
    const json approval = ApproveBody();
    *now += Calvora::Services::WalletDetail::kRequestLifetime;
    EXPECT_EQ(Get(RequestPagePath(ids.back())).status, 404);
    // An expired request looks like an unknown one, 404, to the server call as well as to the
    // page.
    EXPECT_EQ(AutoApprove(ids.back(), approval).status, 404);
    CreateRequest(LoginRegisteredUser()["access_token"], 1);
    // Exactly one row: the request just created. The expired ones are deleted from the table by
    // then, not merely hidden from the pages.
    EXPECT_EQ(RowsOf(db, "transfer_requests"), 1);
    EXPECT_LE(RowsOf(db, "consents"), 1);
    EXPECT_EQ(BalanceOf(address), 500);
}

TEST_F(Transfers, PagesRefuseUnknownRequestsAndForeignRedirects) {
    const std::string id = CreateRequest(token, 10)["id"];
    // Each row has one fault. The unknown ids come with an accepted redirect, so their 404 is
    // about the id, and the bad redirects name an existing request, so their 400 is about the
    // redirect. Leaving the redirect out is refused like a foreign one.
    const struct {
        const char* name;
        std::string path;
        int status;
    } cases[] = {
        {"unknown request", RequestPagePath("00000000-0000-4000-8000-000000000000"), 404},
        {"foreign scheme", "/requests/" + id + "?inline=true&redirect_uri=evil://", 400},
        {"no redirect", "/requests/" + id + "?inline=true", 400},
        {"cancel to a foreign scheme", "/requests/" + id + "/cancel?redirect_uri=evil://", 400},
        {"cancel of an unknown request",
         "/requests/00000000-0000-4000-8000-000000000000/cancel?redirect_uri=" + std::string(kScheme), 404},
    };
    for (const auto& c : cases) {
        const Reply reply = Get(c.path);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.location.empty()) << c.name;
    }
}

TEST_F(Transfers, GuestConfirmationChecksTheFirebaseToken) {
    const json guest = NewGuest();
    const std::string guestRequest = CreateRequest(guest["access_token"], 20)["id"];
    const std::string userRequest = CreateRequest(token, 20)["id"];
    EXPECT_EQ(Get(RequestPagePath(guestRequest, guest["firebase_token"])).status, 200);
    EXPECT_EQ(Get(RequestPagePath(guestRequest, "zft_wrong")).status, 403);
    // A firebase token that is valid for the guest does not open a registered user's page.
    EXPECT_EQ(Get(RequestPagePath(userRequest, guest["firebase_token"])).status, 403);

    const Reply redirect = Follow(guestRequest, "approve", guest["firebase_token"]);
    EXPECT_EQ(DeepLinkQuery(redirect.location).at("requestId"), guestRequest);
    EXPECT_EQ(BalanceOf(FirstAddress(guest["access_token"])), 480);
}

TEST_F(Transfers, AutoApprovalWithinTheBalance) {
    const std::string id = CreateRequest(token, 200)["id"];
    const Reply reply = AutoApprove(id, ApproveBody());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json body = reply.Json();
    EXPECT_TRUE(std::regex_match(body.value("txId", ""), std::regex("0x[0-9a-f]{64}")));
    // Callers can read the whole reply as a map of strings; a number or null among the values
    // would break that.
    for (const auto& [key, value] : body.items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_EQ(BalanceOf(address), 300);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'200);

    // The page of an approved request reports the same transaction.
    EXPECT_EQ(DeepLinkQuery(Follow(id, "return").location).at("txId"), body["txId"]);

    // The remaining 300 would cover another 200, so this refusal can only come from the request
    // being decided already.
    const Reply twice = AutoApprove(id, ApproveBody());
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(twice.Json().value("message", ""), "Request is not pending");
    EXPECT_EQ(BalanceOf(address), 300);
}

TEST_F(Transfers, AutoApprovalBeyondTheBalanceIs400WithAMessage) {
    const std::string id = CreateRequest(token, 501)["id"];
    const Reply reply = AutoApprove(id, ApproveBody());
    EXPECT_EQ(reply.status, 400);
    // Compares the whole body, so nothing but the message may be present. The extra parentheses
    // keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(reply.Json(), (json{{"message", "Insufficient balance"}}));
    EXPECT_EQ(BalanceOf(address), 500);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'000);
    // Still pending: the user may confirm it on the page after topping up.
    EXPECT_TRUE(OffersApproval(id));
}

TEST_F(Transfers, AutoApprovalRefusals) {
    const std::string id = CreateRequest(token, 10)["id"];
    // A second real user, so the rows below test whether user and address belong to the request,
    // not merely whether they exist.
    const json other = LoginRegisteredUser("other@example.org");
    const std::string otherAddress = FirstAddress(other["access_token"]);
    json wrongUser = ApproveBody();
    wrongUser["userId"] = UserIdOf(other["access_token"]);
    json foreignAddress = ApproveBody();
    foreignAddress["address"] = otherAddress;
    json otherClient = ApproveBody();
    otherClient["clientId"] = "other-app";
    json badAddress = ApproveBody();
    badAddress["address"] = "0x12";
    json noUser = ApproveBody();
    noUser.erase("userId");

    // Bodies are raw text so that malformed JSON fits in. The "bare server token" row sends the
    // right token without the Bearer prefix and still expects 401.
    const struct {
        const char* name;
        std::string requestId;
        std::string body;
        std::string authorization;
        int status;
    } cases[] = {
        {"no token", id, ApproveBody().dump(), "", 401},
        {"user token", id, ApproveBody().dump(), Bearer(token), 401},
        {"bare server token", id, ApproveBody().dump(), kServerToken, 401},
        {"another client", id, otherClient.dump(), Bearer(kServerToken), 403},
        {"unknown request", "00000000-0000-4000-8000-000000000000", ApproveBody().dump(),
         Bearer(kServerToken), 404},
        {"another user", id, wrongUser.dump(), Bearer(kServerToken), 400},
        {"another user's address", id, foreignAddress.dump(), Bearer(kServerToken), 400},
        {"malformed address", id, badAddress.dump(), Bearer(kServerToken), 400},
        {"missing user", id, noUser.dump(), Bearer(kServerToken), 400},
        {"broken JSON", id, "{\"clientId\":", Bearer(kServerToken), 400},
        {"not an object", id, "\"approve\"", Bearer(kServerToken), 400},
    };
    for (const auto& c : cases) {
        // Uses Post directly because AutoApprove takes a JSON value and could not send the broken
        // bodies.
        const Reply reply = Post("/v1/requests/" + c.requestId + "/autoApprove", c.body, c.authorization);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.Json().value("message", "").size() > 0) << c.name;
    }
    EXPECT_EQ(BalanceOf(address), 500);
    EXPECT_EQ(BalanceOf(otherAddress), 500);
    // The untouched body succeeds on the same request, which shows that the refusals left it
    // pending and that the spoiled field was what each of those rows was refused for.
    EXPECT_EQ(AutoApprove(id, ApproveBody()).status, 200);
}

TEST_F(Transfers, ConcurrentApprovalsNeverOverdraw) {
    std::vector<std::string> ids;
    // Eight requests of 100 ask for 800 from a balance of 500, so exactly five can be paid
    // whatever the order.
    for (int i = 0; i < 8; ++i) ids.push_back(CreateRequest(token, 100)["id"]);
    const std::string body = ApproveBody().dump();
    // Sized before the threads start and never resized, so each thread writes its own element and
    // no lock is needed.
    std::vector<int> statuses(ids.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // One client per thread, so the requests can overlap instead of queueing on a shared
            // connection.
            httplib::Client client("127.0.0.1", Wallet().Port());
            const auto result = client.Post("/v1/requests/" + ids[i] + "/autoApprove",
                                            {{"Authorization", std::string("Bearer ") + kServerToken}}, body,
                                            "application/json;charset=UTF-8");
            // A failed connection becomes -1, which counts as neither 200 nor 400 and so upsets
            // the totals below.
            statuses[i] = result ? result->status : -1;
        });
    }
    // The statuses may be read only after all threads have finished.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 5);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 3);
    // The balances are checked as well as the statuses: five payments of 100 empty the payer and
    // bring the game account to 10'500, so no payment was lost or made twice.
    EXPECT_EQ(BalanceOf(address), 0);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'500);
}

// Starts from the base fixture and not from Transfers, because the setting has to change before
// the wallet starts.
class AutoApprovalDisabled : public WalletFixture {};

TEST_F(AutoApprovalDisabled, IsRefusedWith403) {
    settings.allowAutoApproval = false;
    StartWallet();
    const std::string token = LoginRegisteredUser()["access_token"];
    const std::string id = CreateRequest(token, 10)["id"];
    // The body and the server token are the ones that succeed when auto-approval is on, so the 403
    // comes from the setting alone.
    const Reply reply =
        PostJson("/v1/requests/" + id + "/autoApprove",
                 {{"clientId", kClientId}, {"userId", UserIdOf(token)}, {"address", FirstAddress(token)}},
                 Bearer(kServerToken));
    EXPECT_EQ(reply.status, 403);
    EXPECT_TRUE(reply.Json().contains("message"));
    EXPECT_EQ(BalanceOf(FirstAddress(token)), 500);
    // The confirmation page still works.
    const Reply page = Get(RequestPagePath(id));
    const Reply redirect =
        Submit(*FindForm(page.body, "/requests/" + id + "/approve"), {{"password", kPassword}});
    EXPECT_EQ(DeepLinkQuery(redirect.location).count("txId"), 1u);
}

}  // namespace
}  // namespace WalletTest
