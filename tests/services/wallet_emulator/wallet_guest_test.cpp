// Guest accounts: creation with the server token, guest tokens as bearers, the sign-up page.
#include "wallet_fixture.h"

#include <map>

#include <gmock/gmock.h>

namespace WalletTest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using GuestAccounts = RunningWallet;

// The guest page address exactly as the client builds it.
std::string GuestPagePath(const std::string& guestToken) {
    // The scheme goes in raw, with its "://", just as AuthorizePagePath does it.
    return "/guest?token=" + guestToken + "&redirect_uri=" + kScheme +
           "&inline=true&response_type=code&client_id=" + kClientId;
}

TEST_F(GuestAccounts, CreationNeedsTheServerTokenAsBearer) {
    // A transfer takes the server token bare, but this route wants it behind "Bearer ", so the
    // bare token is among the refused.
    const struct {
        const char* name;
        std::string authorization;
    } refused[] = {
        {"no header", ""},
        {"wrong token", Bearer("not-the-server-token")},
        {"bare server token", kServerToken},
        {"client secret", Bearer(kClientSecret)},
        {"another scheme", std::string("Basic ") + kServerToken},
    };
    for (const auto& c : refused) {
        // The body is the same one that succeeds below, so a 401 can only come from the header.
        const Reply reply = Post("/v1/new-guest", "{}", c.authorization);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_TRUE(reply.Json().contains("message")) << c.name;
    }

    const Reply created = Post("/v1/new-guest", "{}", Bearer(kServerToken));
    ASSERT_EQ(created.status, 200) << created.body;
    const json guest = created.Json();
    // Read by the client as a string map holding both tokens.
    for (const auto& [key, value] : guest.items()) EXPECT_TRUE(value.is_string()) << key;
    // A missing token reads as "", so this fails for an absent one as well as for an empty one.
    EXPECT_FALSE(guest.value("access_token", "").empty());
    EXPECT_FALSE(guest.value("firebase_token", "").empty());
    EXPECT_NE(guest["access_token"], guest["firebase_token"]);
}

TEST_F(GuestAccounts, MalformedCreationBodiesAre400) {
    // None of these is a JSON object: nothing, a cut-off one, an array and a number. The right
    // token is sent, so the answer is 400 and not 401.
    for (const std::string body : {"", "{", "[]", "42"}) {
        const Reply reply = Post("/v1/new-guest", body, Bearer(kServerToken));
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_TRUE(reply.Json().contains("message")) << body;
    }
}

TEST_F(GuestAccounts, GuestTokenIsTheBearerAndTheGrantIsCredited) {
    const json guest = NewGuest();
    const std::string token = guest["access_token"];
    const json me = Get("/v1/me", Bearer(token)).Json();
    EXPECT_EQ(me["displayName"], "Guest");
    EXPECT_EQ(me["emailVerified"], false);
    EXPECT_EQ(me["userId"], guest["userId"]);
    // 500 is the guestGrant that the fixture's SetUp puts in the settings.
    EXPECT_EQ(BalanceOf(FirstAddress(token)), 500);

    // The firebase token is for the confirmation page only.
    EXPECT_EQ(Get("/v1/me", Bearer(guest["firebase_token"])).status, 401);
    // Two guests are two users.
    EXPECT_NE(UserIdOf(NewGuest()["access_token"]), me["userId"]);
}

TEST_F(GuestAccounts, SignUpKeepsUserAndBalanceAndEndsTheGuestTokens) {
    const json guest = NewGuest();
    const std::string guestToken = guest["access_token"];
    // Read now, because the guest token stops working at the sign-up and could not fetch it for
    // the comparison later.
    const std::string address = FirstAddress(guestToken);

    const Reply page = Get(GuestPagePath(guestToken));
    ASSERT_EQ(page.status, 200) << page.body;
    // The tag is searched for without its closing bracket, so a script with attributes is found
    // too.
    EXPECT_THAT(page.body, Not(HasSubstr("<script")));
    const auto signUp = FindForm(page.body, "/guest/signup");
    ASSERT_TRUE(signUp);
    EXPECT_EQ(signUp->method, "post");
    // Only the password is typed in. The name and e-mail go out as the page's form holds them,
    // which is why the e-mail is read back from /v1/me further down.
    const Reply redirect = Submit(*signUp, {{"password", kPassword}});
    ASSERT_EQ(redirect.status, 302) << redirect.body;
    const auto query = DeepLinkQuery(redirect.location);
    // The size check rules out a second parameter, and the prefix check below fixes the name of
    // the one that is left.
    ASSERT_EQ(query.size(), 1u) << redirect.location;
    EXPECT_EQ(redirect.location.rfind("com.calvora.trundlo://?code=", 0), 0u);

    const json tokens = ExchangeCode(query.at("code"));
    const json me = Get("/v1/me", Bearer(tokens["access_token"])).Json();
    EXPECT_EQ(me["userId"], guest["userId"]);
    EXPECT_EQ(me["emailVerified"], true);
    // The upgrade keeps the account itself: the same user, the same address and the same 500, now
    // reached with the new tokens.
    EXPECT_EQ(FirstAddress(tokens["access_token"]), address);
    EXPECT_EQ(BalanceOf(address), 500);

    EXPECT_EQ(Get("/v1/me", Bearer(guestToken)).status, 401);
    // The chosen password signs the upgraded guest in later.
    const std::string email = me["email"];
    // Signing in with an unknown e-mail would make a new account with another id, so an equal id
    // shows that the upgraded guest was found.
    EXPECT_EQ(UserIdOf(LoginRegisteredUser(email)["access_token"]), guest["userId"]);
    // The page no longer opens for the ended token, and the refusal is shown in place, with no
    // redirect to the app.
    const Reply stale = Get(GuestPagePath(guestToken));
    EXPECT_EQ(stale.status, 400);
    EXPECT_TRUE(stale.location.empty());
}

TEST_F(GuestAccounts, SignUpTakesTheChosenDetails) {
    const std::string guestToken = NewGuest()["access_token"];
    const Reply page = Get(GuestPagePath(guestToken));
    const auto signUp = FindForm(page.body, "/guest/signup");
    ASSERT_TRUE(signUp);
    // All three values replace by name whatever the form held, and /v1/me has to show the new name
    // and e-mail.
    const Reply redirect =
        Submit(*signUp, {{"name", "Rani"}, {"email", "rani@example.org"}, {"password", kPassword}});
    ASSERT_EQ(redirect.status, 302) << redirect.body;
    const json tokens = ExchangeCode(DeepLinkQuery(redirect.location).at("code"));
    const json me = Get("/v1/me", Bearer(tokens["access_token"])).Json();
    EXPECT_EQ(me["displayName"], "Rani");
    EXPECT_EQ(me["email"], "rani@example.org");
}

TEST_F(GuestAccounts, SignUpRefusesBadOrTakenDetailsAndStaysAGuest) {
    // Signing in with a new e-mail creates its account, so from here on this address is taken.
    LoginRegisteredUser("taken@example.org");
    const std::string guestToken = NewGuest()["access_token"];
    // A field missing from the details keeps the page's own value, while "" overwrites it. So "no
    // password" sends the password field untouched, and "empty name" really blanks the name. The
    // short password has 7 characters.
    const struct {
        const char* name;
        std::map<std::string, std::string> details;
        int status;
    } cases[] = {
        {"taken e-mail", {{"name", "Kiran"}, {"email", "taken@example.org"}, {"password", kPassword}}, 409},
        {"invalid e-mail", {{"name", "Kiran"}, {"email", "kiran"}, {"password", kPassword}}, 400},
        {"empty name", {{"name", ""}, {"email", "kiran@example.org"}, {"password", kPassword}}, 400},
        {"no password", {{"name", "Kiran"}, {"email", "kiran@example.org"}}, 400},
        {"a short password",
         {{"name", "Kiran"}, {"email", "kiran@example.org"}, {"password", "1234567"}},
         400},
    };
    for (const auto& c : cases) {
        // The form is fetched anew for each row, so no row depends on a form that an earlier one
        // has sent.
        const auto signUp = FindForm(Get(GuestPagePath(guestToken)).body, "/guest/signup");
        ASSERT_TRUE(signUp);
        const Reply reply = Submit(*signUp, c.details);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.location.empty()) << c.name;
        // The form comes back with what was typed, to mend it.
        EXPECT_TRUE(FindForm(reply.body, "/guest/signup")) << c.name;
        // The guest token still works, so the refused sign-up has changed nothing and the next row
        // can use the same guest.
        EXPECT_EQ(Get("/v1/me", Bearer(guestToken)).status, 200) << c.name;
    }
}

TEST_F(GuestAccounts, LeavingTheSignUpIsAnErrorRedirectNotATransferCancel) {
    const std::string guestToken = NewGuest()["access_token"];
    // FindLink decodes the entities in the href, so the result can be requested as it is.
    const auto cancel = FindLink(Get(GuestPagePath(guestToken)).body, "/guest/cancel");
    ASSERT_TRUE(cancel);
    const Reply reply = Get(*cancel);
    EXPECT_EQ(reply.status, 302);
    // Comparing the whole address also rules out a code or any further parameter beside the error.
    EXPECT_EQ(reply.location, "com.calvora.trundlo://?error=access_denied");
}

TEST_F(GuestAccounts, SignUpFormWorksOnce) {
    const std::string guestToken = NewGuest()["access_token"];
    // One parsed form is sent twice. Submit works on a copy, so both requests carry the same
    // fields, and only the first may succeed.
    const auto signUp = FindForm(Get(GuestPagePath(guestToken)).body, "/guest/signup");
    ASSERT_TRUE(signUp);
    EXPECT_EQ(Submit(*signUp, {{"password", kPassword}}).status, 302);
    EXPECT_EQ(Submit(*signUp, {{"password", kPassword}}).status, 400);
}

// Built on WalletFixture and not on RunningWallet, because the grant must be changed before the
// wallet starts.
class GuestGrant : public WalletFixture {};

TEST_F(GuestGrant, FollowsTheSetting) {
    settings.guestGrant = 0;
    StartWallet();
    const std::string token = NewGuest()["access_token"];
    // A grant of 0 still gives the guest an account with an address. The 0 is a real answer, since
    // BalanceOf returns -1 when the amount is missing.
    EXPECT_EQ(BalanceOf(FirstAddress(token)), 0);
}

}  // namespace
}  // namespace WalletTest
