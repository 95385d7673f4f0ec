// The authorization page and the token endpoint: codes, refresh and access tokens.
#include "wallet_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <vector>

namespace WalletTest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The defaults are the registered app's own credentials. A test overrides one of them at a time,
// so that a refusal has a single possible cause.
json CodeGrant(const std::string& code, const std::string& clientId = kClientId,
               const std::string& secret = kClientSecret) {
    return {{"grant_type", "authorization_code"},
            {"code", code},
            {"client_id", clientId},
            {"client_secret", secret}};
}

json RefreshGrant(const std::string& token, const std::string& clientId = kClientId,
                  const std::string& secret = kClientSecret) {
    return {{"grant_type", "refresh_token"},
            {"refresh_token", token},
            {"client_id", clientId},
            {"client_secret", secret}};
}

// The client reads token replies as maps from string to string.
void ExpectAllStrings(const json& reply) {
    // A failing ASSERT leaves just this helper, and the calling test goes on. The loop holds for
    // fields the tests do not name: a lifetime sent as the number 3600 would fail here, while the
    // text "3600" passes.
    ASSERT_TRUE(reply.is_object()) << reply;
    for (const auto& [key, value] : reply.items()) EXPECT_TRUE(value.is_string()) << key;
}

using AuthorizationPage = RunningWallet;

TEST_F(AuthorizationPage, ApproveRedirectsIntoTheSchemeWithACode) {
    const Reply page = Get(AuthorizePagePath());
    ASSERT_EQ(page.status, 200);
    EXPECT_THAT(page.contentType, HasSubstr("text/html"));
    EXPECT_THAT(page.body, HasSubstr("Trundlo"));
    EXPECT_THAT(page.body, Not(HasSubstr("<script")));
    const auto form = FindForm(page.body, "/oauth/authorize/approve");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->method, "post");

    const Reply redirect = Submit(*form, {{"email", kPlayerEmail}, {"password", kPassword}});
    ASSERT_EQ(redirect.status, 302);
    // regex_match has to cover the whole location, so anything after the 64 hex digits, such as a
    // second parameter, fails the test.
    EXPECT_TRUE(
        std::regex_match(redirect.location, std::regex(R"(com\.calvora\.trundlo://\?code=zac_[0-9a-f]{64})")))
        << redirect.location;
    const auto query = DeepLinkQuery(redirect.location);
    EXPECT_EQ(query.size(), 1u);

    // The form is spent with the approval: a replay is refused and leads nowhere.
    const Reply replay = Submit(*form, {{"email", kPlayerEmail}, {"password", kPassword}});
    // The e-mail and password are the ones just accepted, so the refusal can only come from the
    // spent form.
    EXPECT_EQ(replay.status, 400);
    EXPECT_TRUE(replay.location.empty());
}

TEST_F(AuthorizationPage, SigningInNeedsTheAccountsPassword) {
    // The first login with a new e-mail creates its account with the password given, so from here
    // on ana has a password of her own.
    LoginRegisteredUser("ana@example.org", "ana's own password");
    // The last row writes the e-mail in another case and with a space at its end. It has to be
    // matched to ana's account before the password is checked. Taken as a new address, it could be
    // registered with that password and signed in instead of refused.
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
    } cases[] = {
        {"no password", {{"email", "ana@example.org"}}},
        {"an empty password", {{"email", "ana@example.org"}, {"password", ""}}},
        {"a wrong password", {{"email", "ana@example.org"}, {"password", "not ana's password"}}},
        {"the password of another e-mail", {{"email", "ANA@example.org "}, {"password", kPassword}}},
    };
    for (const auto& c : cases) {
        // Each row loads a page of its own, so what one row did to its form cannot decide the
        // next.
        const auto form = FindForm(Get(AuthorizePagePath()).body, "/oauth/authorize/approve");
        ASSERT_TRUE(form) << c.name;
        const Reply reply = Submit(*form, c.values);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_TRUE(reply.location.empty()) << c.name;
        EXPECT_THAT(reply.body, HasSubstr("Wrong e-mail or password.")) << c.name;
        // The page comes back with the form to try again.
        EXPECT_TRUE(FindForm(reply.body, "/oauth/authorize/approve")) << c.name;
    }
    // The old one-click link signs nobody in.
    const Reply link = Get(std::string("/oauth/authorize/approve?client_id=") + kClientId +
                           "&redirect_uri=" + kScheme + "&email=ana@example.org");
    EXPECT_EQ(link.status, 404);
    EXPECT_TRUE(link.location.empty());
    // E-mails ignore case: the right password signs in the same user.
    EXPECT_FALSE(AuthorizeAndGetCode("Ana@Example.org", "ana's own password").empty());
}

TEST_F(AuthorizationPage, PasswordsAreStoredOnlyAsASaltedSlowHash) {
    LoginRegisteredUser("ana@example.org", "the same password");
    LoginRegisteredUser("bob@example.org", "the same password");
    // The wallet is stopped first, so that its file is read at rest and not while the server may
    // still be writing to it.
    StopWallet();
    std::ifstream in(settings.dataFolder / "wallet.db", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This check alone would also pass on a file that could not be read, since nothing is found in
    // an empty string. The count of records below rules that out.
    EXPECT_EQ(bytes.find("the same password"), std::string::npos);
    std::vector<std::string> records;
    // The parts are the scheme, the number of rounds, a salt of 32 hex digits (16 bytes) and a
    // hash of 64 hex digits (32 bytes, the length of SHA-256).
    const std::regex record(R"(pbkdf2-sha256\$[0-9]+\$[0-9a-f]{32}\$[0-9a-f]{64})");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), record); it != std::sregex_iterator();
         ++it)
        records.push_back(it->str());
    ASSERT_EQ(records.size(), 2u);
    // Both users chose the same password, so without a salt for each the two records would be
    // equal.
    EXPECT_NE(records[0], records[1]) << "each password has its own salt";
    // The text after the first dollar sign starts with the rounds, and stoi stops at the next
    // dollar sign: from "pbkdf2-sha256$100000$ab" it reads 100000.
    EXPECT_GE(std::stoi(records[0].substr(records[0].find('$') + 1)), 100000);
}

TEST_F(AuthorizationPage, ANewAccountNeedsAPasswordOfEightCharacters) {
    const auto form = FindForm(Get(AuthorizePagePath()).body, "/oauth/authorize/approve");
    ASSERT_TRUE(form);
    const Reply reply = Submit(*form, {{"email", "new@example.org"}, {"password", "short"}});
    EXPECT_EQ(reply.status, 401);
    EXPECT_THAT(reply.body, HasSubstr("needs a password of 8"));
    // The same address can still register with a longer password, so the refused attempt left no
    // account behind that would now ask for "short".
    EXPECT_FALSE(AuthorizeAndGetCode("new@example.org", "long enough").empty());
}

TEST_F(AuthorizationPage, DeclineIsAnErrorRedirectWithoutCode) {
    const Reply page = Get(AuthorizePagePath());
    const auto decline = FindLink(page.body, "/oauth/authorize/decline");
    ASSERT_TRUE(decline);
    // Declining is a plain link, while approving takes a posted form. The whole location is
    // compared below, so a code next to the error would fail the test.
    const Reply redirect = Get(*decline);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.location, "com.calvora.trundlo://?error=access_denied");
}

TEST_F(AuthorizationPage, RefusesUnregisteredAppsWithoutRedirecting) {
    // An error may be sent by redirect only once both the app and its scheme are known to be
    // registered. Before that there is no address to trust, so the answer stays a 400 page without
    // a location. The registered scheme must also stand alone: with "steal" after it, it is
    // refused.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"unknown client",
         "/oauth/authorize?response_type=code&client_id=other&redirect_uri=com.calvora.trundlo://"},
        {"foreign scheme",
         std::string("/oauth/authorize?response_type=code&client_id=") + kClientId + "&redirect_uri=evil://"},
        {"scheme with a path", std::string("/oauth/authorize?response_type=code&client_id=") + kClientId +
                                   "&redirect_uri=com.calvora.trundlo://steal"},
        {"no redirect", std::string("/oauth/authorize?response_type=code&client_id=") + kClientId},
        {"decline to a foreign scheme",
         std::string("/oauth/authorize/decline?client_id=") + kClientId + "&redirect_uri=evil://"},
    };
    for (const auto& c : cases) {
        const Reply reply = Get(c.path);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_TRUE(reply.location.empty()) << c.name;
    }
    auto form = FindForm(Get(AuthorizePagePath()).body, "/oauth/authorize/approve");
    ASSERT_TRUE(form);
    // The form comes from a valid page and the sign-in is correct, so the client id is the one
    // thing wrong. Approval has to check it again and cannot rely on the check made when the page
    // was served.
    const Reply other =
        Submit(*form, {{"client_id", "other"}, {"email", kPlayerEmail}, {"password", kPassword}});
    EXPECT_EQ(other.status, 400) << "approve for another client";
    EXPECT_TRUE(other.location.empty());
}

TEST_F(AuthorizationPage, OtherResponseTypesAreAnErrorRedirect) {
    const Reply reply = Get(std::string("/oauth/authorize?response_type=token&client_id=") + kClientId +
                            "&redirect_uri=" + kScheme);
    // Here the client and the scheme are both registered, so the error can go back to the app,
    // unlike the refusals that end in a 400 page.
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.location, "com.calvora.trundlo://?error=unsupported_response_type");
}

TEST_F(AuthorizationPage, SchemeIsMatchedWithoutCaseAndReportedInLowerCase) {
    const Reply page = Get(std::string("/oauth/authorize?response_type=code&client_id=") + kClientId +
                           "&redirect_uri=Com.Calvora.Trundlo://&inline=true");
    ASSERT_EQ(page.status, 200);
    const Reply redirect = Submit(*FindForm(page.body, "/oauth/authorize/approve"),
                                  {{"email", kPlayerEmail}, {"password", kPassword}});
    // rfind with position 0 looks for the prefix at the very start and nowhere else, so 0 means
    // that the location begins with it.
    EXPECT_EQ(redirect.location.rfind("com.calvora.trundlo://?code=", 0), 0u) << redirect.location;
}

TEST_F(AuthorizationPage, LogsInAnyLocalUserByEmailAndPassword) {
    const json player = LoginRegisteredUser();
    const json me = Get("/v1/me", Bearer(player["access_token"])).Json();
    EXPECT_EQ(me["displayName"], "player");
    EXPECT_EQ(me["email"], "player@trundlo.local");
    EXPECT_EQ(me["emailVerified"], true);

    const json other = LoginRegisteredUser("ana@example.org");
    const json otherMe = Get("/v1/me", Bearer(other["access_token"])).Json();
    EXPECT_EQ(otherMe["email"], "ana@example.org");
    // The display name is the part of the e-mail before the at sign.
    EXPECT_EQ(otherMe["displayName"], "ana");
    EXPECT_NE(otherMe["userId"], me["userId"]);

    // The same e-mail logs in the same user again, with its balance untouched by a second grant.
    const json again = LoginRegisteredUser("ana@example.org");
    EXPECT_EQ(UserIdOf(again["access_token"]), otherMe["userId"]);
    // A new user starts with 500. Had the second login paid the starting amount again, this would
    // be 1000.
    EXPECT_EQ(BalanceOf(FirstAddress(again["access_token"])), 500);
}

TEST_F(AuthorizationPage, RefusesAnInvalidEmailWithoutRedirecting) {
    const Reply page = Get(AuthorizePagePath());
    const Reply reply = Submit(*FindForm(page.body, "/oauth/authorize/approve"),
                               {{"email", "not-an-email"}, {"password", kPassword}});
    // A malformed e-mail is a bad request, 400, and not the 401 of a failed sign-in, although the
    // password sent with it is a usable one.
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(reply.location.empty());
}

using TokenEndpoint = RunningWallet;

TEST_F(TokenEndpoint, CodeGrantIssuesTokensOnlyOnce) {
    const std::string code = AuthorizeAndGetCode();
    const Reply first = PostJson("/v1/oauth/token", CodeGrant(code));
    ASSERT_EQ(first.status, 200) << first.body;
    const json tokens = first.Json();
    ExpectAllStrings(tokens);
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_FALSE(tokens.value("access_token", "").empty());
    EXPECT_FALSE(tokens.value("refresh_token", "").empty());
    EXPECT_EQ(Get("/v1/me", Bearer(tokens["access_token"])).status, 200);

    // The request is the same to the letter, so the first exchange must have spent the code.
    const Reply second = PostJson("/v1/oauth/token", CodeGrant(code));
    EXPECT_EQ(second.status, 401);
    EXPECT_TRUE(second.Json().contains("message"));
}

TEST_F(TokenEndpoint, WrongClientCredentialsAre401AndLeaveTheCodeUsable) {
    const std::string code = AuthorizeAndGetCode();
    // This login runs through a code of its own and leaves the one above unspent for the rows that
    // follow.
    const std::string refresh = LoginRegisteredUser()["refresh_token"];
    // A secret that is missing or of the wrong type counts as wrong credentials, 401, and not as a
    // malformed request, 400. The server token is a real secret of the wallet but must not stand
    // in for the client's.
    const struct {
        const char* name;
        json body;
    } cases[] = {
        {"code, wrong secret", CodeGrant(code, kClientId, "wrong")},
        {"code, wrong client", CodeGrant(code, "other-app", kClientSecret)},
        {"code, empty secret", CodeGrant(code, kClientId, "")},
        {"code, no secret",
         json{{"grant_type", "authorization_code"}, {"code", code}, {"client_id", kClientId}}},
        {"code, secret of wrong type", json{{"grant_type", "authorization_code"},
                                            {"code", code},
                                            {"client_id", kClientId},
                                            {"client_secret", 7}}},
        {"refresh, wrong secret", RefreshGrant(refresh, kClientId, "wrong")},
        {"refresh, server token as secret", RefreshGrant(refresh, kClientId, kServerToken)},
    };
    for (const auto& c : cases) {
        const Reply reply = PostJson("/v1/oauth/token", c.body);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_TRUE(reply.Json().value("message", "").size() > 0) << c.name;
    }
    // Five rows sent this very code and were refused, yet it still works. The client therefore has
    // to be checked before the code is spent, or anyone with a wrong secret could use up a user's
    // login.
    EXPECT_EQ(PostJson("/v1/oauth/token", CodeGrant(code)).status, 200);
}

TEST_F(TokenEndpoint, ExpiredCodeIsRefused) {
    const std::string code = AuthorizeAndGetCode();
    *now += settings.authorizationCodeLifetime.count();
    // The clock stands exactly one lifetime after the code was issued, so a code is already
    // expired in the second its lifetime ends.
    EXPECT_EQ(PostJson("/v1/oauth/token", CodeGrant(code)).status, 401);
}

TEST_F(TokenEndpoint, RefreshGrantIssuesAFreshAccessToken) {
    const json login = LoginRegisteredUser();
    const Reply reply = PostJson("/v1/oauth/token", RefreshGrant(login["refresh_token"]));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json refreshed = reply.Json();
    ExpectAllStrings(refreshed);
    // The clock has not moved since the login, so the new token cannot owe its difference to the
    // time.
    EXPECT_NE(refreshed["access_token"], login["access_token"]);
    EXPECT_EQ(UserIdOf(refreshed["access_token"]), UserIdOf(login["access_token"]));
}

TEST_F(TokenEndpoint, UnknownRefreshTokenIs401SoTheClientDropsIt) {
    const Reply reply = PostJson("/v1/oauth/token", RefreshGrant("zrt_0000"));
    EXPECT_EQ(reply.status, 401);
}

TEST_F(TokenEndpoint, AccessTokensExpireAndRefreshRevivesTheSession) {
    const json login = LoginRegisteredUser();
    *now += settings.accessTokenLifetime.count() - 1;
    // The two steps pin the limit to the second. With a lifetime of 3600, the token works at 3599
    // and is refused at 3600.
    EXPECT_EQ(Get("/v1/me", Bearer(login["access_token"])).status, 200);
    *now += 1;
    const Reply expired = Get("/v1/me", Bearer(login["access_token"]));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.Json().value("message", ""), "Invalid or expired access token");

    // The refresh token is used at the same moment the access token is refused, so it has to
    // outlive it.
    const json refreshed = PostJson("/v1/oauth/token", RefreshGrant(login["refresh_token"])).Json();
    EXPECT_EQ(Get("/v1/me", Bearer(refreshed["access_token"])).status, 200);
}

TEST_F(TokenEndpoint, MalformedRequestsAre400WithAMessage) {
    // The bodies are raw text because some of them are not JSON at all. Others parse but are no
    // object, so the type has to be checked before a field is looked up. The rows about grants
    // carry correct credentials, which leaves the grant itself as the only fault and keeps the
    // answer from being 401.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"broken JSON", "{\"grant_type\": "},
        {"empty body", ""},
        {"array", "[]"},
        {"string", "\"refresh_token\""},
        {"null", "null"},
        {"no grant type", json{{"client_id", kClientId}, {"client_secret", kClientSecret}}.dump()},
        {"grant type not a string",
         json{{"grant_type", 1}, {"client_id", kClientId}, {"client_secret", kClientSecret}}.dump()},
        {"unsupported grant",
         json{{"grant_type", "password"}, {"client_id", kClientId}, {"client_secret", kClientSecret}}.dump()},
        {"code grant without code",
         json{
             {"grant_type", "authorization_code"}, {"client_id", kClientId}, {"client_secret", kClientSecret}}
             .dump()},
        {"refresh grant without token",
         json{{"grant_type", "refresh_token"}, {"client_id", kClientId}, {"client_secret", kClientSecret}}
             .dump()},
    };
    for (const auto& c : cases) {
        const Reply reply = Post("/v1/oauth/token", c.body);
        EXPECT_EQ(reply.status, 400) << c.name;
        const json error = reply.Json();
        // The checks run from left to right and stop at the first failure, so the message is
        // looked up only in an object that has one.
        EXPECT_TRUE(error.is_object() && error.contains("message") && error["message"].is_string()) << c.name;
    }
}

TEST_F(TokenEndpoint, DeveloperPageShowsAWorkingRefreshTokenOnlyToTheApp) {
    // The key is checked before a token is shown, and a wrong one gets the same 401 as at the
    // token endpoint.
    EXPECT_EQ(Get(std::string("/access-token?app_id=") + kClientId + "&app_key=wrong").status, 401);
    const Reply page = Get(std::string("/access-token?app_id=") + kClientId + "&app_key=" + kClientSecret);
    ASSERT_EQ(page.status, 200);
    std::smatch match;
    // The match points into page.body, so the page has to live until match.str() has been read.
    ASSERT_TRUE(std::regex_search(page.body, match, std::regex("zrt_[0-9a-f]{64}"))) << page.body;
    // Sending the token through a real refresh shows that the page issues one the wallet knows,
    // and not just text of the right shape.
    EXPECT_EQ(PostJson("/v1/oauth/token", RefreshGrant(match.str())).status, 200);
}

}  // namespace
}  // namespace WalletTest
