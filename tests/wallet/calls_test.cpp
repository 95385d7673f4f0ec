// The user, accounts, balance and reward calls: what they send, the one retry after a refresh,
// the prerequisites they load, and every fault ending in the right callback with the right text.
#include <gtest/gtest.h>

#include <atomic>

#include "client_fixture.h"
#include "support/fault_server.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"

namespace WalletClientTest {
namespace {

using TestSupport::FaultServer;
using TestSupport::ReceivedRequest;
using TestSupport::Reply;

Reply JsonReply(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// A client aimed at a fault server.
class WalletFaultTest : public ClientTest {
protected:
    FaultServer server;
    // The server member is constructed before this body runs and is already listening, so its port
    // is known when the client is configured.
    WalletFaultTest() { MakeClient(ConfigFor(server.BaseUrl())); }

    // Redirects the existing client without rebuilding it, by replacing each configured address
    // pair with the given base and the same base plus "/v1". Authorization done earlier stays in
    // place.
    void AimAt(const std::string& baseUrl) {
        for (auto& addresses : ZinnetsSDK::ZinnetsInit::Instance->addresses)
            addresses = {baseUrl, baseUrl + "/v1"};
    }
    // Stores guest tokens first, so that authorizing finds them and sends nothing to the server.
    // Null callbacks are passed because these tests look only at the calls that follow.
    void AuthorizeAsGuest() {
        StoreGuest("guest-tok-fault-1", "firebase-fault-1");
        Client().AuthorizeGuest(nullptr, nullptr);
    }
    // Only the refresh token is stored, so the client is authorized with an empty access token and
    // its first call goes out with a bare "Bearer".
    void AuthorizeRegistered() {
        StoreRefreshToken("refresh-tok-fault-1");
        Client().Authorize(nullptr, nullptr, false);
    }
    // Takes the server as a parameter so that a list can also be made for one other than the
    // fixture's; the overload below covers the usual case.
    static std::vector<std::string> Sent(const FaultServer& s) {
        std::vector<std::string> sent;
        for (const auto& r : s.Requests()) sent.push_back(r.method + " " + r.path);
        return sent;
    }
    std::vector<std::string> Sent() const { return Sent(server); }

    // Two accounts of one user, so that tests can tell whether a call touches the first or both.
    static constexpr const char* kAccounts = R"([{"id":"a1","address":"0xabc","userId":"u1"},
                                                  {"id":"a2","address":"0xdef","userId":"u1"}])";
};

// One balance call needs the user, the accounts and the balance in turn. Each server route accepts
// only its own token, so both the user and the accounts request are refused once, refreshed and
// repeated, which makes seven requests in all.
TEST_F(WalletFaultTest, BalanceRightAfterAuthorizeRefreshesForEachRefusedCall) {
    AuthorizeRegistered();
    // The handler runs on the server's threads, hence the atomic. It holds a share of the counter,
    // so the counter lives as long as the handler does. The increment comes first, so the tokens
    // are at-edge-1 and then at-edge-2.
    auto refreshes = std::make_shared<std::atomic<int>>(0);
    server.On("POST", "/v1/oauth/token", [refreshes](const ReceivedRequest&) {
        return JsonReply(200, R"({"access_token":"at-edge-)" + std::to_string(++*refreshes) + R"("})");
    });
    // Builds a handler that gives the body only to the exact token and answers 401 to anything
    // else, including the empty token of a fresh start.
    auto bearerOnly = [](const char* token, const char* body) {
        return [token, body](const ReceivedRequest& r) {
            return r.Header("Authorization") == std::string("Bearer ") + token
                       ? JsonReply(200, body)
                       : JsonReply(401, R"({"message":"no"})");
        };
    };
    server.On("GET", "/v1/me", bearerOnly("at-edge-1", R"({"userId":"u1"})"));
    server.On("GET", "/v1/accounts", bearerOnly("at-edge-2", kAccounts));
    server.Respond("GET", "/v1/accounts/0xabc/balance", 200, R"({"zinnets":42,"formattedZinnets":"42"})");
    NoteCredential("at-edge-1");
    NoteCredential("at-edge-2");

    std::shared_ptr<ZinnetsSDK::User::Account::Balance> balance;
    Answers answers;
    Client().GetAccountBalance(
        [&](const auto& b) {
            balance = b;
            ++answers.successes;
        },
        answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.successes, 1) << answers.failures.at(0);
    // The second refresh happens although at-edge-1 had already been received: the accounts
    // request still carried the empty token it was prepared with.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "POST /v1/oauth/token", "GET /v1/me",
                                                "GET /v1/accounts", "POST /v1/oauth/token",
                                                "GET /v1/accounts", "GET /v1/accounts/0xabc/balance"}));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer");
    EXPECT_EQ(requests[2].Header("Authorization"), "Bearer at-edge-1");
    EXPECT_EQ(requests[3].Header("Authorization"), "Bearer") << "taken before the user was loaded";
    EXPECT_EQ(requests[5].Header("Authorization"), "Bearer at-edge-2");
    // The balance request carries no Authorization header, so no token can be refused there and no
    // third refresh follows.
    EXPECT_FALSE(requests[6].HasHeader("Authorization"));
    EXPECT_EQ(requests[6].Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_EQ(requests[1].body, R"({"grant_type":"refresh_token","refresh_token":"refresh-tok-fault-1",)"
                                R"("client_id":"trundlo-test-app","client_secret":")" +
                                    std::string(kAppKey) + "\"}");
    EXPECT_EQ(balance->zinnets, 42);
    // Compares the shared pointers, not the values: the object given to the callback is the one
    // kept in the account.
    EXPECT_EQ(Client().CurrentUser()->accounts.at(0)->balance, balance)
        << "the caller gets the stored object";
}

// The server lists two accounts, but only the address of the first appears in a request, and the
// second account's reward stays null.
TEST_F(WalletFaultTest, OnlyTheFirstAccountIsRead) {
    AuthorizeAsGuest();
    server.Respond("GET", "/v1/me", 200, R"({"userId":"u1"})");
    server.Respond("GET", "/v1/accounts", 200, kAccounts);
    server.Respond("GET", "/v1/accounts/0xabc/rewards", 200, R"({"rewardAmount":3})");
    Answers answers;
    Client().GetAccountReward(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"GET /v1/me", "GET /v1/accounts", "GET /v1/accounts/0xabc/rewards"}));
    EXPECT_EQ(Client().CurrentUser()->accounts.at(0)->reward->rewardAmount, 3);
    EXPECT_EQ(Client().CurrentUser()->accounts.at(1)->reward, nullptr);
}

// An empty list is a valid reply, so the accounts step succeeds; the failure comes afterwards,
// when there is no first account to ask about. No balance request is sent.
TEST_F(WalletFaultTest, AUserWithoutAccountsHasNoBalance) {
    AuthorizeAsGuest();
    server.Respond("GET", "/v1/me", 200, R"({"userId":"u1"})");
    server.Respond("GET", "/v1/accounts", 200, "[]");
    Answers answers;
    Client().GetAccountBalance(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"User account not loaded"});
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "GET /v1/accounts"}));
}

// Each layer puts its own prefix before the error of the step it depends on. The accounts call
// adds one prefix; the balance call goes through the accounts and so ends with two.
TEST_F(WalletFaultTest, PrerequisiteFailuresArePrefixed) {
    AuthorizeAsGuest();
    server.Respond("GET", "/v1/me", 500, R"({"message":"down"})");
    // Both calls are made before any frame runs, so they are pending together, and each must still
    // get its own single answer.
    Answers accounts, balance;
    Client().GetAccounts(accounts.Success(), accounts.Failure());
    Client().GetAccountBalance(balance.Success(), balance.Failure());
    ASSERT_TRUE(StepUntil([&] { return accounts.Count() + balance.Count() == 2; }));
    EXPECT_EQ(accounts.failures,
              std::vector<std::string>{"Getting user details failed: 500 Internal Server Error"});
    EXPECT_EQ(balance.failures,
              std::vector<std::string>{
                  "Getting user accounts failed: Getting user details failed: 500 Internal Server Error"});
    // Frames after both answers would bring out a repeated callback.
    StepFrames(10);
    EXPECT_EQ(accounts.Count() + balance.Count(), 2u) << "one answer each";
}

// When the refresh fails, the caller gets the 403 of its own request and not the 500 of the
// refresh. The request is not repeated, since there is no new token to try.
TEST_F(WalletFaultTest, AFailedRefreshReportsTheCallsOwnError) {
    AuthorizeRegistered();
    server.Respond("GET", "/v1/me", 403, R"({"message":"forbidden"})");
    server.Respond("POST", "/v1/oauth/token", 500, "{}");
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"403 Forbidden"});
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "POST /v1/oauth/token"}));
    // The refresh failed with a 500, which says nothing about the token itself, so it is kept for
    // a later attempt.
    EXPECT_TRUE(ZinnetsSDK::ZinnetsSession().DoesHaveRefreshToken()) << "only a 401 ends the refresh token";
}

TEST_F(WalletFaultTest, WithoutARefreshTokenTheRetryIsNotMade) {
    Client().Authorize(nullptr, nullptr, false);  // nothing stored: the page opens, the session exists
    server.Respond("GET", "/v1/me", 401, "{}");
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    // The refresh is given up before anything is sent, so the original refusal is what the caller
    // hears.
    EXPECT_EQ(answers.failures, std::vector<std::string>{"401 Unauthorized"});
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Missing refresh token"));
}

// Each fault on "/v1/me" ends in the right callback with the right text, once. A guest's refresh
// needs no request, so a failed first attempt is simply repeated.
TEST_F(WalletFaultTest, EveryFaultEndsInOneCallbackWithItsText) {
    struct Case {
        const char* name;
        std::function<void(FaultServer&)> arrange;
        const char* text;  // exact, or a prefix when it ends with "..."
        // The number of requests expected at the server: 2 when the first attempt failed and was
        // repeated, 1 when a complete 200 reply arrived but its content could not be used.
        std::size_t requests;
    };
    // The truncated reply declares 100 bytes and sends 10. The oversized one has 2 << 20, or
    // 2097152, bytes, which is above the limit of 1048576 named in its text. Bad content, such as
    // an array in place of the user object, is not repeated.
    const Case cases[] = {
        {"401", [](FaultServer& s) { s.Respond("GET", "/v1/me", 401, "{}"); }, "401 Unauthorized", 2},
        {"403", [](FaultServer& s) { s.Respond("GET", "/v1/me", 403, R"({"message":"no"})"); },
         "403 Forbidden", 2},
        {"400 with message", [](FaultServer& s) { s.Respond("GET", "/v1/me", 400, R"({"message":"bad"})"); },
         "400 Bad Request", 2},
        {"400 without", [](FaultServer& s) { s.Respond("GET", "/v1/me", 400, ""); }, "400 Bad Request", 2},
        {"500", [](FaultServer& s) { s.Respond("GET", "/v1/me", 500, "oops", "text/plain"); },
         "500 Internal Server Error", 2},
        {"truncated", [](FaultServer& s) { s.TruncatedBody("/v1/me", 100, 10); }, "reply cut short...", 2},
        {"oversized", [](FaultServer& s) { s.ChunkedBody("/v1/me", 2 << 20); },
         "reply larger than 1048576 bytes...", 2},
        {"not JSON", [](FaultServer& s) { s.NotJson("/v1/me"); }, "Malformed reply: not JSON...", 1},
        {"wrong type", [](FaultServer& s) { s.Respond("GET", "/v1/me", 200, R"({"emailVerified":"yes"})"); },
         "Malformed reply: \"emailVerified\" of user is not true or false", 1},
        {"not an object", [](FaultServer& s) { s.Respond("GET", "/v1/me", 200, "[]"); },
         "Malformed reply: user is not a JSON object", 1},
    };
    AuthorizeAsGuest();
    for (const Case& c : cases) {
        // A new server for each case starts with no routes and a request count of zero, so nothing
        // carries over from the case before.
        FaultServer faulty;
        c.arrange(faulty);
        // The guest was authorized once before the loop; only the address changes from case to
        // case.
        AimAt(faulty.BaseUrl());
        Answers answers;
        Client().GetUserDetails(answers.Success(), answers.Failure());
        ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; })) << c.name;
        // A few more frames after the first answer let a second one appear, which the size check
        // below would then catch.
        StepFrames(5);
        ASSERT_EQ(answers.failures.size(), 1u) << c.name;
        EXPECT_EQ(answers.successes, 0) << c.name;
        const std::string text = c.text;
        // Texts ending in "..." are compared without those three characters and only at the start
        // of the message, because the rest may vary. The others must match exactly.
        if (text.ends_with("..."))
            EXPECT_EQ(answers.failures[0].rfind(text.substr(0, text.size() - 3), 0), 0u)
                << c.name << ": " << answers.failures[0];
        else
            EXPECT_EQ(answers.failures[0], text) << c.name;
        EXPECT_EQ(faulty.RequestCount(), c.requests) << c.name;
    }
}

// An object without any known key is still a valid user: the call succeeds, unknown keys are
// ignored and the fields hold their defaults.
TEST_F(WalletFaultTest, MissingKeysKeepTheDefaults) {
    AuthorizeAsGuest();
    server.Respond("GET", "/v1/me", 200, R"({"unexpected":{"deep":[1,2,3]}})");
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(Client().CurrentUser()->userId, "");
    EXPECT_FALSE(Client().CurrentUser()->emailVerified);
}

TEST_F(WalletFaultTest, ARefusedConnectionIsRetriedOnceAndReported) {
    AuthorizeAsGuest();
    // Nothing listens on this port when it is picked, so connecting is refused instead of timing
    // out.
    const std::string closed = "http://127.0.0.1:" + std::to_string(FaultServer::ClosedPort());
    AimAt(closed);
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    // The message names the full address that was tried, including the path.
    EXPECT_EQ(answers.failures, std::vector<std::string>{"connection refused: " + closed + "/v1/me"});
}

// A reply cut short has no refusal status, yet it takes the same route as a 401: refresh, then one
// repeat. The repeat is cut short as well, and its failure is what the caller gets.
TEST_F(WalletFaultTest, ATransportFailureIsRetriedAfterARefresh) {
    AuthorizeRegistered();
    // Declares 50 bytes but sends 5, so the body can never be completed.
    server.TruncatedBody("/v1/me", 50, 5);
    server.Respond("POST", "/v1/oauth/token", 200, R"({"access_token":"at-transport-1"})");
    NoteCredential("at-transport-1");
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures[0].rfind("reply cut short", 0), 0u) << answers.failures[0];
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "POST /v1/oauth/token", "GET /v1/me"}));
}

TEST_F(WalletFaultTest, AServerThatNeverAnswersTimesOutOnce) {
    Engine::Http::Settings quick;
    quick.requestTimeoutSeconds = 0.5;
    // The short timeout goes in with the restart, which has to come before the guest is
    // authorized, so that the call below runs under it.
    RestartProcess(quick);
    AuthorizeAsGuest();
    server.NeverAnswer("/v1/me");
    Answers answers;
    Client().GetUserDetails(answers.Success(), answers.Failure());
    // The larger limit leaves room for the half-second timeout to pass while frames are being
    // stepped.
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }, 100000));
    // These frames would bring out a second answer if the call that timed out were still pending
    // somewhere.
    StepFrames(30);
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures[0], "timed out after 0.5 s: " + server.Url("/v1/me"));
    EXPECT_EQ(answers.successes, 0);
}

// The guest's account calls against the local wallet service.
class WalletAccountCallsTest : public EmulatorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        Answers guest;
        Client().AuthorizeGuest(guest.Success(), guest.Failure());
        ASSERT_TRUE(StepUntil([&] { return guest.Count() > 0; }));
        // Removes the traffic of the guest's authorization, so that the tests see only the
        // requests of their own calls.
        ClearRequests();
    }
};

// Asks for the balance with nothing loaded and then for the reward. The first call has to fetch
// the user and the accounts on its way, the second finds them in place and sends a single request.
TEST_F(WalletAccountCallsTest, BalanceLoadsTheUserAndTheAccountsFirst) {
    std::shared_ptr<ZinnetsSDK::User::Account::Balance> balance;
    Answers answers;
    Client().GetAccountBalance(
        [&](const auto& b) {
            balance = b;
            ++answers.successes;
        },
        answers.Failure());
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.successes, 1) << answers.failures.at(0);
    // The address is assigned by the service, so it is read from the loaded account and used to
    // build the expected paths.
    const std::string address = Client().CurrentUser()->accounts.at(0)->address;
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GET /v1/me", "GET /v1/accounts",
                                                "GET /v1/accounts/" + address + "/balance"}));
    EXPECT_EQ(balance->zinnets, Settings().guestGrant);
    // The stored account must agree with the balance handed to the callback: both show the
    // starting grant.
    EXPECT_EQ(Client().CurrentUser()->accounts[0]->AvailableZinnets(), Settings().guestGrant);

    ClearRequests();
    Answers reward;
    Client().GetAccountReward(reward.Success(), reward.Failure());
    ASSERT_TRUE(StepUntil([&] { return reward.Count() > 0; }));
    EXPECT_EQ(reward.successes, 1);
    EXPECT_EQ(Sent(), std::vector<std::string>{"GET /v1/accounts/" + address + "/rewards"})
        << "the loaded user and accounts are reused";
}

// Starts two calls in the same frame. Neither may answer before a frame has been stepped, and both
// must succeed although the accounts call was made before the user had arrived.
TEST_F(WalletAccountCallsTest, EachCallAnswersInALaterFrameWithTheStoredObjects) {
    std::shared_ptr<ZinnetsSDK::User> user;
    std::vector<std::shared_ptr<ZinnetsSDK::User::Account>> accounts;
    Answers answers;
    Client().GetUserDetails(
        [&](const auto& u) {
            user = u;
            ++answers.successes;
        },
        answers.Failure());
    Client().GetAccounts(
        [&](const auto& a) {
            accounts = a;
            ++answers.successes;
        },
        answers.Failure());
    EXPECT_EQ(answers.Count(), 0u);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() == 2; }));
    EXPECT_EQ(answers.successes, 2);
    EXPECT_EQ(user->displayName, "Guest");
    ASSERT_EQ(accounts.size(), 1u);
    // This is pointer equality, so the caller holds the very account object that the client keeps,
    // not a copy of it.
    EXPECT_EQ(Client().CurrentUser()->accounts.at(0), accounts[0]);
}

}  // namespace
}  // namespace WalletClientTest
