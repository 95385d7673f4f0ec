// Awards: the game's own account pays the current user, authorized by the bare server token.
#include <gtest/gtest.h>

#include <algorithm>

#include "client_fixture.h"
#include "support/fault_server.h"

namespace WalletClientTest {
namespace {

// Starts each test as a guest whose authorization has been answered but whose user details have
// not been requested by the test.
class WalletAwardTest : public EmulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        Answers guest;
        Client().AuthorizeGuest(guest.Success(), guest.Failure());
        ASSERT_TRUE(StepUntil([&] { return guest.Count() > 0; }));
    }
};

TEST_F(WalletAwardTest, PaysTheLoadedUser) {
    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    // Forgets the user request, so the list below must hold the award alone. That shows the loaded
    // user is reused.
    ClearRequests();
    Answers answers;
    Client().AwardZinnets(10, answers.Value(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.successes, 1) << answers.failures.at(0);
    EXPECT_FALSE(answers.values[0].empty());
    ASSERT_EQ(Sent(),
              std::vector<std::string>{std::string("POST /v1/accounts/") + kGameAccount + "/transfer"});
    const auto sent = SentRequests()[0];
    EXPECT_EQ(sent.Header("Authorization"), kServerToken) << "no Bearer prefix";
    // The recipient is the loaded user's id, while the account in the path is the paying one.
    EXPECT_EQ(sent.body, R"({"amount":10,"user":")" + Client().CurrentUser()->userId + "\"}");

    Answers balance;
    std::int64_t zinnets = 0;
    Client().GetAccountBalance(
        [&](const auto& b) {
            zinnets = b->zinnets;
            ++balance.successes;
        },
        balance.Failure());
    ASSERT_TRUE(StepUntil([&] { return balance.Count() > 0; }));
    // Reading the balance back proves that the amount really arrived: the guest's starting grant
    // plus the 10 awarded.
    EXPECT_EQ(zinnets, Settings().guestGrant + 10);
}

// Without a loaded user the award has no recipient id to send, so it fetches the user before it
// pays.
TEST_F(WalletAwardTest, LoadsTheUserFirst) {
    ClearRequests();
    Answers answers;
    Client().AwardZinnets(3, answers.Value(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "GET /v1/me", std::string("POST /v1/accounts/") + kGameAccount + "/transfer"}));
}

// Runs awards against scripted replies. The user request succeeds by default, so that a test need
// only script the transfer.
class WalletAwardFaultTest : public ClientTest {
protected:
    TestSupport::FaultServer server;
    WalletAwardFaultTest() {
        MakeClient(ConfigFor(server.BaseUrl()));
        StoreGuest("guest-tok-award-1", "firebase-award-1");
        Client().AuthorizeGuest(nullptr, nullptr);
        server.Respond("GET", "/v1/me", 200, R"({"userId":"u-award"})");
    }
    // Makes one award and folds its outcome into a string: "ok " with the transaction id, or the
    // failure text. The extra frames after the first answer would expose a second callback.
    std::string Award() {
        Answers answers;
        Client().AwardZinnets(10, answers.Value(), answers.Failure());
        EXPECT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
        StepFrames(3);
        EXPECT_EQ(answers.Count(), 1u);
        return answers.successes ? "ok " + answers.values.at(0) : answers.failures.at(0);
    }
    const std::string path = std::string("/v1/accounts/") + kGameAccount + "/transfer";
};

TEST_F(WalletAwardFaultTest, RepliesAndTheirOutcomes) {
    struct Case {
        int status;
        const char* body;
        const char* outcome;
    };
    // The 200 replies without a string txId all count as failures. For other statuses the text is
    // the status line, a space and the body, which is why the empty 500 reply ends in a space.
    const Case cases[] = {
        {200, R"({"txId":"tx-1","extra":[1]})", "ok tx-1"},
        {200, R"({"from":"0x1"})", "Unknown error"},
        {200, R"({"txId":42})", "Unknown error"},
        {200, "not json", "Malformed reply: not JSON (syntax error at byte 2)"},
        {401, R"({"message":"bad token"})", R"(401 Unauthorized {"message":"bad token"})"},
        {500, "", "500 Internal Server Error "},
    };
    for (const Case& c : cases) {
        // Registering the same method and path again replaces the previous case's reply, and
        // clearing the requests lets each case count its own.
        server.Respond("POST", path, c.status, c.body);
        server.ClearRequests();
        EXPECT_EQ(Award(), c.outcome) << c.status << " " << c.body;
        const auto requests = server.Requests();
        // Only transfers are counted, since the user request may appear in the same list. Exactly
        // one is required even after a 401 or 500, because repeating a payment could pay twice.
        EXPECT_EQ(
            std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }), 1)
            << "never retried";
    }
}

TEST_F(WalletAwardFaultTest, AFailedUserLoadEndsTheAward) {
    server.Respond("GET", "/v1/me", 503, "");
    EXPECT_EQ(Award(), "Getting user details failed: 503 Service Unavailable");
    // Without a user there is nobody to pay, so no transfer may have been sent.
    for (const auto& request : server.Requests()) EXPECT_NE(request.path, path);
}

}  // namespace
}  // namespace WalletClientTest
