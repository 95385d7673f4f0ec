// The JSON facade and the wallet's records: exact field names, defaults for missing keys, and a
// failure text (never an exception) for anything that does not fit.
#include <gtest/gtest.h>

#include <limits>

#include "platform/json.h"
#include "wallet/account.h"
#include "wallet/balance.h"
#include "wallet/reward.h"
#include "wallet/transfer_request.h"
#include "wallet/user.h"

namespace {

using Engine::Json::Value;
using ZinnetsSDK::User;
using Balance = ZinnetsSDK::User::Account::Balance;
using Reward = ZinnetsSDK::User::Account::Reward;

// Objects keep the order in which keys were first set. Setting "tokens" again changes 5 to 7 but
// leaves it in first place, so the printed text is predictable and can be compared as a whole.
TEST(JsonFacade, BuildsObjectsInKeyOrderAndReadsThemBack) {
    Value body = Value::Object();
    body.Set("tokens", 5).Set("description", "a \"quoted\" text").Set("app_id", "app");
    body.Set("tokens", 7);  // replaced in place
    EXPECT_EQ(body.Dump(), R"({"tokens":7,"description":"a \"quoted\" text","app_id":"app"})");
    auto parsed = Value::Parse(body.Dump());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, body);
    EXPECT_EQ(parsed->Keys(), (std::vector<std::string>{"tokens", "description", "app_id"}));
    EXPECT_EQ(parsed->Get("tokens")->AsInteger(), 7);
    EXPECT_FALSE(parsed->Get("missing"));
}

TEST(JsonFacade, RefusesWhatIsNotJsonWithAReason) {
    // The inputs cover empty and blank text, truncated objects and lists, a broken literal,
    // trailing text after a complete value, and a byte that is not valid UTF-8. The shared "not
    // JSON" prefix lets callers recognize a parse failure whatever detail follows.
    for (const char* text : {"", "   ", "<html>", "{\"a\":", "[1,2", "nul", "{\"a\":1}x", "\"\xff\""}) {
        const auto parsed = Value::Parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().rfind("not JSON", 0), 0u) << text << " -> " << parsed.error();
    }
    // One level more than the limit. The closing brackets are added when parsing, so the text is
    // well formed and its depth is the only reason to refuse it.
    std::string deep(Engine::Json::kMaxDepth + 1, '[');
    const auto tooDeep = Value::Parse(deep + std::string(Engine::Json::kMaxDepth + 1, ']'));
    ASSERT_FALSE(tooDeep);
    EXPECT_NE(tooDeep.error().find("nested"), std::string::npos) << tooDeep.error();
    // Brackets inside strings are not nesting.
    EXPECT_TRUE(Value::Parse("\"" + deep + "\""));
}

TEST(JsonFacade, StringMapsTakeScalarsAsText) {
    // Values become text: 3600 turns into "3600", true into "true", null into an empty string, and
    // a nested list keeps its compact JSON form. A null is therefore still present as a key, and
    // at() finds it.
    auto map = Engine::Json::ParseStringMap(
        R"({"access_token":"a","expires_in":3600,"ok":true,"none":null,"list":[1,"x"]})");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("access_token"), "a");
    EXPECT_EQ(map->at("expires_in"), "3600");
    EXPECT_EQ(map->at("ok"), "true");
    EXPECT_EQ(map->at("none"), "");
    EXPECT_EQ(map->at("list"), R"([1,"x"])");
    const auto notAnObject = Engine::Json::ParseStringMap("[1]");
    ASSERT_FALSE(notAnObject);
    EXPECT_EQ(notAnObject.error(), "not a JSON object");
    // Output here is sorted by key, so "a" comes before "b" although it was given second. Value
    // objects differ by keeping insertion order.
    EXPECT_EQ(Engine::Json::ToJson({{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
}

TEST(WalletRecords, UserReadsItsFieldsAndKeepsDefaultsForMissingKeys) {
    // The unknown "extra" key is ignored, and the absent email and accounts stay empty instead of
    // failing the record.
    auto user = User::FromJson(R"({"userId":"u1","displayName":"Ann","emailVerified":true,"extra":[1]})");
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ((*user)->userId, "u1");
    EXPECT_EQ((*user)->displayName, "Ann");
    EXPECT_EQ((*user)->email, "");
    EXPECT_TRUE((*user)->emailVerified);
    EXPECT_TRUE((*user)->accounts.empty());

    // An explicit null counts like an absent key. An account without "created" gets kEarliest, so
    // the field holds a defined date in either case.
    user = User::FromJson(R"({"userId":null,"accounts":[{"id":"a1","address":"0x1"}]})");
    ASSERT_TRUE(user) << user.error();
    EXPECT_EQ((*user)->userId, "");
    ASSERT_EQ((*user)->accounts.size(), 1u);
    EXPECT_EQ((*user)->accounts[0]->address, "0x1");
    EXPECT_EQ((*user)->accounts[0]->created, User::Account::kEarliest);

    // One bad account fails the whole user. The message counts accounts from 1, so the entry at
    // index 0 is "account 1".
    user = User::FromJson(R"({"accounts":[{"id":"a1","created":"soon"}]})");
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error(), "\"created\" of account 1 is not an ISO 8601 date");
}

TEST(WalletRecords, AccountsReadTheirDateAndPrintAgain) {
    // The second date has an offset and a fraction: 14:30:00.250 at +02:30 is 12:00:00.250 UTC.
    // FormatDateTime() prints UTC without the fraction, so both accounts give the same text.
    auto list = User::Account::ListFromJson(
        R"([{"id":"a","address":"0xa","created":"2024-05-01T12:00:00Z","userId":"u"},
            {"id":"b","created":"2024-05-01T14:30:00.250+02:30"}])");
    ASSERT_TRUE(list) << list.error();
    const std::vector<std::shared_ptr<User::Account>>& accounts = *list;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(ZinnetsSDK::FormatDateTime(accounts[0]->created), "2024-05-01T12:00:00Z");
    EXPECT_EQ(ZinnetsSDK::FormatDateTime(accounts[1]->created), "2024-05-01T12:00:00Z");
    EXPECT_EQ(ZinnetsSDK::FormatDateTime(User::Account::kEarliest), "0001-01-01T00:00:00Z");
    const std::string printed = User::Account::ListToJson(accounts);
    // ListToJson() puts a space after the colon, unlike Dump(), and writes an absent balance as
    // null instead of leaving the key out. Searching for fragments leaves the rest of the layout
    // open.
    EXPECT_NE(printed.find("\"created\": \"2024-05-01T12:00:00Z\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"balance\": null"), std::string::npos) << printed;
}

TEST(WalletRecords, DatesOutsideIso8601AreRefused) {
    // These fail for a day or month that does not exist, a two-digit year, hour 25, plain words,
    // text after the zone, a 24-hour offset and year 0. The parser has to check ranges and the end
    // of the text as well as the pattern.
    for (const char* text : {"2024-02-30", "2024-13-01", "24-05-01", "2024-05-01T25:00:00Z", "yesterday",
                             "2024-05-01T12:00:00Zjunk", "2024-05-01T12:00:00+2400", "0000-01-01"}) {
        EXPECT_FALSE(ZinnetsSDK::ParseDateTime(text)) << text;
    }
    // 2024 is a leap year, so February 29 is valid where February 30 above is not. A date without
    // a time is accepted.
    EXPECT_TRUE(ZinnetsSDK::ParseDateTime("2024-02-29"));
}

TEST(WalletRecords, AvailableZinnetsAddsBalanceAndRewardWithoutOverflow) {
    // Balance and reward are pointers that start out null, and a null one adds 0 to the sum: first
    // 0, then 40, then 40 + 2 = 42.
    User::Account account;
    EXPECT_EQ(account.AvailableZinnets(), 0);
    account.balance = std::make_shared<Balance>();
    account.balance->zinnets = 40;
    EXPECT_EQ(account.AvailableZinnets(), 40);
    account.reward = std::make_shared<Reward>();
    account.reward->rewardAmount = 2;
    EXPECT_EQ(account.AvailableZinnets(), 42);
    // Adding the reward of 2 to the largest 64-bit value would be signed overflow, which is
    // undefined in C++. The sum stays at the maximum instead.
    account.balance->zinnets = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(account.AvailableZinnets(), std::numeric_limits<std::int64_t>::max());
}

// Amounts are range- and type-checked: a value that does not fit its field is a failed reply.
TEST(WalletRecords, AmountsMustBeWholeNumbersThatFit) {
    // The zinnets value is compared only when ok is true, and the problem text only when it is
    // false.
    struct Case {
        const char* json;
        bool ok;
        std::int64_t zinnets;
        const char* problem;
    };
    // What counts is the value, not its spelling: 1e3 is whole and gives 1000, while 1.5 is
    // refused and not rounded. 9223372036854775807 must arrive exactly, which a detour through
    // double would not allow, and one more is out of range. Absent and null amounts give 0, but a
    // number inside a string is a type error.
    const Case cases[] = {
        {R"({"zinnets":510})", true, 510, ""},
        {R"({"zinnets":-3})", true, -3, ""},
        {R"({"zinnets":1e3})", true, 1000, ""},
        {R"({"zinnets":9223372036854775807})", true, std::numeric_limits<std::int64_t>::max(), ""},
        {R"({})", true, 0, ""},
        {R"({"zinnets":null})", true, 0, ""},
        {R"({"zinnets":"510"})", false, 0, "\"zinnets\" of balance is not a number"},
        {R"({"zinnets":true})", false, 0, "\"zinnets\" of balance is not a number"},
        {R"({"zinnets":1.5})", false, 0, "\"zinnets\" of balance is not a whole number in range"},
        {R"({"zinnets":9223372036854775808})", false, 0,
         "\"zinnets\" of balance is not a whole number in range"},
        {R"({"zinnets":1e300})", false, 0, "\"zinnets\" of balance is not a whole number in range"},
        {R"({"ethers":[1]})", false, 0, "\"ethers\" of balance is not a number"},
        {R"({"formattedZinnets":5})", false, 0, "\"formattedZinnets\" of balance is not a string"},
        {R"([1])", false, 0, "balance is not a JSON object"},
    };
    for (const Case& c : cases) {
        auto balance = Balance::FromJson(c.json);
        EXPECT_EQ(bool(balance), c.ok) << c.json;
        if (balance) {
            EXPECT_EQ((*balance)->zinnets, c.zinnets) << c.json;
        } else {
            EXPECT_EQ(balance.error(), c.problem) << c.json;
        }
    }
    // Rewards follow the same rule: 0.25 is an error and is not cut down to 0.
    auto reward = Reward::FromJson(R"({"rewardAmount":0.25})");
    ASSERT_FALSE(reward);
    EXPECT_EQ(reward.error(), "\"rewardAmount\" of reward is not a whole number in range");
}

TEST(WalletRecords, TransferRequestReadsAllTenFields) {
    auto request = ZinnetsSDK::TransferRequest::FromJson(
        R"({"id":"r1","tokens":5,"appId":"a","appAddress":"0x","embedCode":"<i>","description":"d",
            "type":"transfer","endpoint":"e","userId":"u","created":{"at":1}})");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->id, "r1");
    EXPECT_EQ(request->tokens, 5);
    EXPECT_EQ(request->userId, "u");
    // "created" is kept as a JSON value of whatever shape arrived, here an object, and is not
    // parsed as a date.
    EXPECT_EQ(request->created.Dump(), R"({"at":1})");
    // 2147483648 is one more than a signed 32-bit integer can hold. FromJson() reports such input
    // as a failure, while the constructor taking the same text has no way to report it and leaves
    // the id empty. Callers that must tell bad input from an empty record need FromJson().
    for (const char* bad : {R"({"tokens":2147483648})", R"({"tokens":"5"})", R"({"id":7})", "oops"}) {
        EXPECT_FALSE(ZinnetsSDK::TransferRequest::FromJson(bad)) << bad;
        EXPECT_EQ(ZinnetsSDK::TransferRequest(bad).id, "") << bad;
    }
    EXPECT_EQ(ZinnetsSDK::TransferRequest(R"({"id":"r2"})").id, "r2");
}

}  // namespace
