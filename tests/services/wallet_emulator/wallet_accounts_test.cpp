// The user, accounts, balance and rewards calls.
#include "wallet_fixture.h"

#include <regex>

namespace WalletTest {
namespace {

using UserCalls = RunningWallet;

TEST_F(UserCalls, NeedAValidBearer) {
    const json login = LoginRegisteredUser();
    const std::string refresh = login["refresh_token"];
    // The login's own access token appears here bare and under Basic, so the scheme alone is at
    // fault in those rows. The last three rows have the right scheme but the wrong kind of secret,
    // so a value the wallet knows from elsewhere must not pass as an access token.
    const struct {
        const char* name;
        std::string authorization;
    } refused[] = {
        {"no header", ""},
        {"empty bearer", "Bearer "},
        {"unknown token", Bearer("zat_ffff")},
        {"bare access token", login["access_token"]},
        {"basic scheme", "Basic " + login["access_token"].get<std::string>()},
        {"refresh token", Bearer(refresh)},
        {"server token", Bearer(kServerToken)},
        {"client secret", Bearer(kClientSecret)},
    };
    for (const char* path : {"/v1/me", "/v1/accounts"}) {
        for (const auto& c : refused) {
            const Reply reply = Get(path, c.authorization);
            EXPECT_EQ(reply.status, 401) << path << " " << c.name;
            EXPECT_EQ(reply.Json().value("message", ""), "Invalid or expired access token")
                << path << " " << c.name;
        }
        // The same token works once its scheme is right, so the refusals above did not come from a
        // dead token, nor did they revoke it.
        EXPECT_EQ(Get(path, Bearer(login["access_token"])).status, 200) << path;
        // The scheme name is not case-sensitive.
        EXPECT_EQ(Get(path, "bearer " + login["access_token"].get<std::string>()).status, 200) << path;
    }
}

TEST_F(UserCalls, MeAndAccountsHaveTheRecordFields) {
    const std::string token = LoginRegisteredUser()["access_token"];
    const json me = Get("/v1/me", Bearer(token)).Json();
    ASSERT_TRUE(me.is_object());
    EXPECT_TRUE(me["userId"].is_string() && !me["userId"].get<std::string>().empty());
    EXPECT_EQ(me["displayName"], "player");
    EXPECT_EQ(me["email"], "player@trundlo.local");
    EXPECT_EQ(me["emailVerified"], true);
    EXPECT_FALSE(me.contains("accounts"));

    const Reply reply = Get("/v1/accounts", Bearer(token));
    ASSERT_EQ(reply.status, 200);
    const json accounts = reply.Json();
    ASSERT_TRUE(accounts.is_array());
    ASSERT_EQ(accounts.size(), 1u);
    const json& account = accounts[0];
    // The default of value() turns a missing field into an empty string, which fails the match
    // instead of throwing.
    EXPECT_TRUE(std::regex_match(account.value("address", ""), std::regex("0x[0-9a-f]{40}")));
    EXPECT_TRUE(
        std::regex_match(account.value("created", ""), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_FALSE(account.value("id", "").empty());
    EXPECT_EQ(account["userId"], me["userId"]);
}

TEST_F(UserCalls, BalanceAndRewardsArePublicReadsByAddress) {
    // The login serves to learn the address. The reads that follow carry no authorization.
    const std::string address = FirstAddress(LoginRegisteredUser()["access_token"]);
    const Reply balance = Get("/v1/accounts/" + address + "/balance");
    ASSERT_EQ(balance.status, 200);
    EXPECT_EQ(balance.Json(),
              (json{{"zinnets", 500}, {"formattedZinnets", "500"}, {"ethers", 0}, {"formattedEthers", "0"}}));

    const Reply none = Get("/v1/accounts/" + address + "/rewards");
    ASSERT_EQ(none.status, 200);
    EXPECT_EQ(none.Json(), (json{{"rewardAmount", 0}, {"rewardAmountFormatted", "0"}}));

    ASSERT_TRUE(Wallet().AddReward(address, 1234));
    ASSERT_TRUE(Wallet().AddReward(address, 1000));
    // A zero amount and an address without an account are refused. The total read next is 1234 +
    // 1000 = 2234, so rewards add up and the refused calls left no trace in it.
    EXPECT_FALSE(Wallet().AddReward(address, 0));
    EXPECT_FALSE(Wallet().AddReward("0x1111111111111111111111111111111111111111", 5));
    EXPECT_EQ(Get("/v1/accounts/" + address + "/rewards").Json(),
              (json{{"rewardAmount", 2234}, {"rewardAmountFormatted", "2,234"}}));
    // Rewards are pending: the balance does not include them.
    EXPECT_EQ(BalanceOf(address), 500);
}

TEST_F(UserCalls, AddressesAreCaseInsensitive) {
    // The prefix is in upper case as well as the digits. The test makes no login first: this
    // account is there from the start with its 10,000.
    std::string upper = "0X00000000000000000000000000000000000000AA";
    const Reply reply = Get("/v1/accounts/" + upper + "/balance");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Json()["zinnets"], 10'000);
    EXPECT_EQ(reply.Json()["formattedZinnets"], "10,000");
}

TEST_F(UserCalls, UnknownOrMalformedAddresses) {
    // A well-formed address that nobody has is 404. The others are 400 because they cannot be
    // addresses at all: no prefix, too few digits, or letters beyond f. Both calls have to draw
    // this line in the same place.
    const struct {
        const char* address;
        int status;
    } cases[] = {
        {"0x1111111111111111111111111111111111111111", 404},
        {"nothex", 400},
        {"0x123", 400},
        {"0x11111111111111111111111111111111111111zz", 400},
    };
    for (const char* call : {"/balance", "/rewards"}) {
        for (const auto& c : cases) {
            const Reply reply = Get(std::string("/v1/accounts/") + c.address + call);
            EXPECT_EQ(reply.status, c.status) << c.address << call;
            EXPECT_TRUE(reply.Json().contains("message")) << c.address << call;
        }
    }
}

TEST_F(UserCalls, UnknownApiPathsAnswerJson) {
    // A client that parses each reply as JSON can then read this error like the others.
    const Reply reply = Get("/v1/nothing-here");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.Json().value("message", ""), "Not found");
}

}  // namespace
}  // namespace WalletTest
