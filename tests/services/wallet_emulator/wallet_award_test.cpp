// Awards: the game pays a user from its own account with its server token.
#include "wallet_fixture.h"

#include <httplib.h>

#include <regex>

namespace WalletTest {
namespace {

// Each test starts with one registered user, just signed in and holding 500, and the game account
// holding 10'000. The balances expected below are worked out from these two numbers.
class Awards : public RunningWallet {
protected:
    void SetUp() override {
        RunningWallet::SetUp();
        // The sign-in has to come first: the user id and the address are both looked up with the
        // token it returns.
        token = LoginRegisteredUser()["access_token"];
        userId = UserIdOf(token);
        address = FirstAddress(token);
    }

    // The body is passed as raw text, so a test can also send broken JSON. By default the server
    // token goes out bare, without "Bearer " in front.
    Reply Award(const std::string& body, const std::string& authorization = kServerToken,
                const std::string& from = kGameAccount) {
        return Post("/v1/accounts/" + from + "/transfer", body, authorization);
    }

    std::string token;
    std::string userId;
    std::string address;
};

TEST_F(Awards, PayTheUserFromTheGameAccount) {
    const Reply reply = Award(json{{"amount", 250}, {"user", userId}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json body = reply.Json();
    // A missing txId reads as "" and fails the pattern, which wants 0x and 64 lowercase hex
    // digits.
    EXPECT_TRUE(std::regex_match(body.value("txId", ""), std::regex("0x[0-9a-f]{64}")));
    EXPECT_EQ(body["to"], address);
    // The full amount arrives and nothing else is taken: 500 + 250 = 750 here, and 10'000 - 250 =
    // 9'750 for the game.
    EXPECT_EQ(BalanceOf(address), 750);
    EXPECT_EQ(BalanceOf(kGameAccount), 9'750);
}

TEST_F(Awards, AKeyedAwardIsPaidOnceAndARepeatAnswersTheFirstTransaction) {
    // Post sends no header besides Authorization, so the key needs a client of its own. The port
    // is read at every call, which lets the lambda reach the new emulator after the restart. A
    // failed request gives status 0 and null JSON.
    const auto keyed = [&](const std::string& key, std::int64_t amount) {
        httplib::Client client("127.0.0.1", Wallet().Port());
        const httplib::Headers headers{{"Authorization", kServerToken}, {"Idempotency-Key", key}};
        auto reply = client.Post((std::string("/v1/accounts/") + kGameAccount + "/transfer").c_str(), headers,
                                 json{{"amount", amount}, {"user", userId}}.dump(), "application/json");
        EXPECT_TRUE(reply);
        return reply ? std::make_pair(reply->status, json::parse(reply->body, nullptr, false))
                     : std::make_pair(0, json());
    };
    const auto [status, first] = keyed("award:GPA.1", 250);
    ASSERT_EQ(status, 200) << first.dump();
    EXPECT_EQ(keyed("award:GPA.1", 250).second["txId"], first["txId"]);
    // Kept across a restart of the service.
    StopWallet();
    StartWallet();
    EXPECT_EQ(keyed("award:GPA.1", 250).second["txId"], first["txId"]);
    // Three requests under one key have paid once: 500 + 250 = 750.
    EXPECT_EQ(BalanceOf(address), 750);
    // The same key for other terms is refused; another key is another award.
    EXPECT_EQ(keyed("award:GPA.1", 300).first, 409);
    EXPECT_EQ(keyed("award:GPA.2", 250).first, 200);
    // Just the two different keys have paid: 500 + 2 * 250 = 1000, and 10'000 - 500 = 9'500 for
    // the game. The request refused with 409 moved nothing.
    EXPECT_EQ(BalanceOf(address), 1000);
    EXPECT_EQ(BalanceOf(kGameAccount), 9'500);
}

TEST_F(Awards, AcceptTheBearerFormAndGuests) {
    const json guest = NewGuest();
    const Reply reply = Award(json{{"amount", 10}, {"user", guest["userId"]}}.dump(), Bearer(kServerToken));
    ASSERT_EQ(reply.status, 200) << reply.body;
    // A new guest holds the grant of 500, so 10 more makes 510.
    EXPECT_EQ(BalanceOf(FirstAddress(guest["access_token"])), 510);
}

TEST_F(Awards, Refusals) {
    // Each row departs from a valid award in one respect, so the status can be put down to that
    // alone. An empty authorization leaves the header out altogether.
    const struct {
        const char* name;
        std::string body;
        std::string authorization;
        std::string from;
        int status;
    } cases[] = {
        {"no token", json{{"amount", 1}, {"user", userId}}.dump(), "", kGameAccount, 401},
        {"wrong token", json{{"amount", 1}, {"user", userId}}.dump(), "nope", kGameAccount, 401},
        {"user's access token", json{{"amount", 1}, {"user", userId}}.dump(), Bearer(token), kGameAccount,
         401},
        {"from the user's account", json{{"amount", 1}, {"user", userId}}.dump(), kServerToken, address, 403},
        {"malformed source", json{{"amount", 1}, {"user", userId}}.dump(), kServerToken, "0xabc", 400},
        {"unknown user", json{{"amount", 1}, {"user", "nobody"}}.dump(), kServerToken, kGameAccount, 404},
        {"no user", json{{"amount", 1}}.dump(), kServerToken, kGameAccount, 400},
        {"user not text", json{{"amount", 1}, {"user", 12}}.dump(), kServerToken, kGameAccount, 400},
        {"zero", json{{"amount", 0}, {"user", userId}}.dump(), kServerToken, kGameAccount, 400},
        {"negative", json{{"amount", -3}, {"user", userId}}.dump(), kServerToken, kGameAccount, 400},
        {"fraction", json{{"amount", 2.5}, {"user", userId}}.dump(), kServerToken, kGameAccount, 400},
        {"text", json{{"amount", "5"}, {"user", userId}}.dump(), kServerToken, kGameAccount, 400},
        {"no amount", json{{"user", userId}}.dump(), kServerToken, kGameAccount, 400},
        {"beyond the game's balance", json{{"amount", 10'001}, {"user", userId}}.dump(), kServerToken,
         kGameAccount, 400},
        {"broken JSON", "{\"amount\": 1, \"user\"", kServerToken, kGameAccount, 400},
        {"empty", "", kServerToken, kGameAccount, 400},
    };
    for (const auto& c : cases) {
        const Reply reply = Award(c.body, c.authorization, c.from);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.Json().value("message", "").size() > 0) << c.name;
    }
    // No refusal may have moved money. The payout of exactly 10'000 below also depends on the game
    // account still being full.
    EXPECT_EQ(BalanceOf(address), 500);
    EXPECT_EQ(BalanceOf(kGameAccount), 10'000);
    // The whole balance can be paid out; then the account is empty, not negative.
    EXPECT_EQ(Award(json{{"amount", 10'000}, {"user", userId}}.dump()).status, 200);
    EXPECT_EQ(BalanceOf(kGameAccount), 0);
    // With 0 left even an award of 1 is refused, and the text of the message is fixed here too.
    EXPECT_EQ(Award(json{{"amount", 1}, {"user", userId}}.dump()).Json().value("message", ""),
              "Insufficient balance");
}

}  // namespace
}  // namespace WalletTest
