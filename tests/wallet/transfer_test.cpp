// Transfers: confirmed on the wallet's page (approved, declined, cancelled, closed) or approved at
// once with the server token, with the fallbacks between the two.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "support/fault_server.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::TransferAPIRequest;

class WalletTransferTest : public EmulatorTest {
protected:
    void StartAsGuest(bool autoApproval = false) {
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = autoApproval;
        Answers guest;
        Client().AuthorizeGuest(guest.Success(), guest.Failure());
        ASSERT_TRUE(StepUntil([&] { return guest.Count() > 0; }));
        ClearRequests();
    }
    std::shared_ptr<TransferAPIRequest> Pay(Answers& answers, int tokens, std::string description = "") {
        auto request = std::make_shared<TransferAPIRequest>(tokens, std::move(description), answers.Value(),
                                                            answers.Failure());
        Client().CreateTransfer(request);
        return request;
    }
    // Steps until the confirmation page is open; its index.
    std::size_t WaitForPage(std::size_t before) {
        EXPECT_TRUE(StepUntil([&] { return views->Count() > before; }));
        return views->Count() - 1;
    }
    std::int64_t Balance() {
        std::int64_t zinnets = -1;
        Answers answers;
        Client().GetAccountBalance([&](const auto& b) { zinnets = b->zinnets; }, answers.Failure());
        StepUntil([&] { return zinnets >= 0 || !answers.failures.empty(); });
        return zinnets;
    }
};

TEST_F(WalletTransferTest, ApprovedOnThePage) {
    ASSERT_NO_FATAL_FAILURE(StartAsGuest());
    const std::int64_t before = Balance();
    ClearRequests();
    Answers answers;
    auto request = Pay(answers, 5, "Extra life");
    const std::size_t page = WaitForPage(0);
    EXPECT_EQ(answers.Count(), 0u);
    ASSERT_EQ(Sent(), std::vector<std::string>{"POST /v1/requests"});
    EXPECT_EQ(SentRequests()[0].body,
              R"({"tokens":5,"description":"Extra life","app_id":"trundlo-test-app"})");
    EXPECT_EQ(SentRequests()[0].Header("Authorization"),
              "Bearer " + ZinnetsSDK::ZinnetsSession().GuestToken());
    EXPECT_FALSE(request->requestId.empty());
    EXPECT_EQ(Client().currentTransferAPIRequests, std::vector<std::shared_ptr<TransferAPIRequest>>{request});
    EXPECT_EQ(views->At(page).loads.at(0),
              BaseUrl() + "/requests/" + request->requestId +
                  "?inline=true&redirect_uri=com.calvora.trundlo://&firebase_token=" +
                  ZinnetsSDK::ZinnetsSession().GuestFirebaseToken());

    const std::string link = PlayPage("Approve");
    EXPECT_EQ(link.rfind("com.calvora.trundlo://?requestId=" + request->requestId + "&txId=", 0), 0u) << link;
    ASSERT_EQ(answers.successes, 1);
    EXPECT_EQ(answers.values[0], request->txId);
    EXPECT_FALSE(request->txId.empty());
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    EXPECT_EQ(Balance(), before - 5);
    views->UserCloses(page);
    EXPECT_EQ(answers.Count(), 1u) << "a finished payment hears no later close";
}

TEST_F(WalletTransferTest, DeclinedCancelledOrClosedOnThePage) {
    ASSERT_NO_FATAL_FAILURE(StartAsGuest());
    struct Case {
        const char* link;  // empty: the user closes the view
        const char* failure;
    };
    const Case cases[] = {
        {"Decline", "Declined by user"}, {"Cancel", "User canceled"}, {"", "User canceled"}};
    for (const Case& c : cases) {
        Answers answers;
        Pay(answers, 3);
        const std::size_t page = WaitForPage(views->Count());
        if (*c.link)
            PlayPage(c.link);
        else
            views->UserCloses(page);
        StepFrames(5);
        EXPECT_EQ(answers.failures, std::vector<std::string>{c.failure}) << c.link;
        EXPECT_EQ(answers.successes, 0) << c.link;
        EXPECT_TRUE(Client().currentTransferAPIRequests.empty()) << c.link;
    }
    EXPECT_EQ(Balance(), Settings().guestGrant);
}

TEST_F(WalletTransferTest, ARegisteredUsersPageEndsWithTheScheme) {
    ASSERT_NO_FATAL_FAILURE(StartWallet());
    Answers login;
    Client().Authorize(login.Success(), login.Failure(), false);
    PlayPage("Approve");
    ASSERT_TRUE(StepUntil([&] { return login.Count() > 0; }));
    Answers answers;
    auto request = Pay(answers, 2);
    const std::size_t page = WaitForPage(1);
    EXPECT_EQ(views->At(page).loads.at(0), BaseUrl() + "/requests/" + request->requestId +
                                               "?inline=true&redirect_uri=com.calvora.trundlo://");
    EXPECT_EQ(SentRequests().back().body, R"({"tokens":2,"app_id":"trundlo-test-app"})")
        << "no empty description";
    PlayPage("Approve");
    EXPECT_EQ(answers.successes, 1);
}

TEST_F(WalletTransferTest, AutoApprovedWithoutAPage) {
    ASSERT_NO_FATAL_FAILURE(StartAsGuest(true));
    Answers answers;
    auto request = Pay(answers, 7);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.successes, 1) << answers.failures.at(0);
    EXPECT_EQ(answers.values[0], request->txId);
    EXPECT_EQ(views->Count(), 0u);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "POST /v1/requests");
    EXPECT_EQ(sent[3], "POST /v1/requests/" + request->requestId + "/autoApprove");
    const auto approve = SentRequests()[3];
    EXPECT_EQ(approve.Header("Authorization"), std::string("Bearer ") + kServerToken);
    const std::string address = Client().CurrentUser()->accounts.at(0)->address;
    EXPECT_EQ(approve.body, R"({"clientId":"trundlo-test-app","userId":")" + Client().CurrentUser()->userId +
                                R"(","address":")" + address + "\"}");
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    EXPECT_EQ(Balance(), Settings().guestGrant - 7);
}

TEST_F(WalletTransferTest, RefusedAutoApprovalFallsBackToThePage) {
    Settings().allowAutoApproval = false;
    ASSERT_NO_FATAL_FAILURE(StartAsGuest(true));
    Answers answers;
    auto request = Pay(answers, 4);
    const std::size_t page = WaitForPage(0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].rfind("POST /v1/requests/", 0), 0u);
    EXPECT_EQ(sent[4], "POST /v1/requests") << "a new request for the confirmation page";
    EXPECT_EQ(views->At(page).loads.at(0).find(BaseUrl() + "/requests/" + request->requestId + "?"), 0u);
    PlayPage("Approve");
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(answers.failures.size(), 0u);
}

TEST_F(WalletTransferTest, AutoApprovalRefusedWithAMessageFails) {
    ASSERT_NO_FATAL_FAILURE(StartAsGuest(true));
    Answers answers;
    Pay(answers, static_cast<int>(Settings().guestGrant) + 1);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_FALSE(answers.failures[0].empty());
    EXPECT_EQ(answers.failures[0].find("400"), std::string::npos) << "the wallet's message, not the status";
    StepFrames(10);
    EXPECT_EQ(views->Count(), 0u);
}

// Failures the local service does not produce, from a fault server.
class WalletTransferFaultTest : public ClientTest {
protected:
    TestSupport::FaultServer server;
    WalletTransferFaultTest() {
        MakeClient(ConfigFor(server.BaseUrl()));
        StoreRefreshToken("refresh-tok-transfer-1");
        Client().Authorize(nullptr, nullptr, false);
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const auto& r : server.Requests()) sent.push_back(r.method + " " + r.path);
        return sent;
    }
};

TEST_F(WalletTransferFaultTest, ACreationRefusedTwiceWith401Fails) {
    server.Respond("POST", "/v1/requests", 401, "{}");
    server.Respond("POST", "/v1/oauth/token", 200, R"({"access_token":"at-transfer-1"})");
    NoteCredential("at-transfer-1");
    Answers answers;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"Creating transfer failed: 401 Unauthorized"});
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"POST /v1/requests", "POST /v1/oauth/token", "POST /v1/requests"}));
    EXPECT_EQ(server.Requests()[2].Header("Authorization"), "Bearer at-transfer-1");
}

TEST_F(WalletTransferFaultTest, ACreationRefusedAndARefusedRefreshReportTheRefresh) {
    server.Respond("POST", "/v1/requests", 401, "{}");
    server.Respond("POST", "/v1/oauth/token", 401, "{}");
    Answers answers;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"401 Unauthorized"});
}

TEST_F(WalletTransferFaultTest, UnreadableCreationRepliesFail) {
    struct Case {
        const char* body;
        const char* failure;
    };
    const Case cases[] = {
        {"<html>", "Creating transfer failed: Malformed reply: not JSON (syntax error at byte 1)"},
        {R"({"tokens":5})", "Creating transfer failed: Malformed reply: no \"id\""},
        {R"({"id":"r","tokens":1.5})",
         "Creating transfer failed: Malformed reply: \"tokens\" of transfer request is not a whole number in "
         "range"},
    };
    for (const Case& c : cases) {
        server.Respond("POST", "/v1/requests", 200, c.body);
        Answers answers;
        Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
        ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
        EXPECT_EQ(answers.failures, std::vector<std::string>{c.failure}) << c.body;
    }
    EXPECT_EQ(views->Count(), 0u);
}

TEST_F(WalletTransferFaultTest, ATransportFailureOfAnAutoApprovedCreationContinuesWithThePage) {
    ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = true;
    Client().session->SetAccessToken("at-transfer-2");
    NoteCredential("at-transfer-2");
    server.TruncatedBody("/v1/requests", 100, 3);
    Answers answers;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"POST /v1/requests", "POST /v1/requests"}));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures[0].rfind("Creating transfer failed: reply cut short", 0), 0u)
        << answers.failures[0];
}

TEST_F(WalletTransferFaultTest, AutoApprovalWithoutAnAccountFails) {
    ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = true;
    Client().session->SetAccessToken("at-transfer-3");
    NoteCredential("at-transfer-3");
    server.Respond("POST", "/v1/requests", 200, R"({"id":"r-1"})");
    server.Respond("GET", "/v1/me", 200, R"({"userId":"u"})");
    server.Respond("GET", "/v1/accounts", 200, "[]");
    Answers answers;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"User account not loaded"});
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
}

TEST_F(WalletTransferFaultTest, AutoApprovalFailuresAndTheirTexts) {
    ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = true;
    Client().session->SetAccessToken("at-transfer-4");
    NoteCredential("at-transfer-4");
    server.Respond("POST", "/v1/requests", 200, R"({"id":"r-2"})");
    server.Respond("GET", "/v1/me", 200, R"({"userId":"u"})");
    server.Respond("GET", "/v1/accounts", 200, R"([{"address":"0xabc"}])");
    struct Case {
        int status;
        const char* body;
        const char* failure;  // empty: the confirmation page opens instead
    };
    const Case cases[] = {
        {400, R"({"message":"Insufficient balance"})", "Insufficient balance"},
        {400, R"({"message":"\u001b]0;owned\u0007No"})", "\\x1b]0;owned\\x07No"},
        {400, "", ""},
        {404, R"({"message":"gone"})", ""},
        {500, R"({"message":"down"})", "500 Internal Server Error"},
        {200, R"({"status":"ok"})", "Malformed reply: no \"txId\""},
    };
    for (const Case& c : cases) {
        server.Respond("POST", "/v1/requests/r-2/autoApprove", c.status, c.body);
        const std::size_t pages = views->Count();
        Answers answers;
        Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
        if (*c.failure) {
            ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; })) << c.status;
            EXPECT_EQ(answers.failures, std::vector<std::string>{c.failure}) << c.status << " " << c.body;
            EXPECT_EQ(views->Count(), pages);
        } else {
            ASSERT_TRUE(StepUntil([&] { return views->Count() > pages; })) << c.status << " " << c.body;
            EXPECT_EQ(answers.Count(), 0u);
            views->UserCloses(views->Count() - 1);
            EXPECT_EQ(answers.failures, std::vector<std::string>{"User canceled"});
        }
    }
}

TEST_F(WalletTransferFaultTest, TheSameRequestIdReplacesThePendingEntry) {
    server.Respond("POST", "/v1/requests", 200, R"({"id":"same-id"})");
    Answers first, second;
    // One after the other: two requests in flight at once may be answered in either order.
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, first.Value(), first.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 1; }));
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(2, second.Value(), second.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 2; }));
    ASSERT_EQ(Client().currentTransferAPIRequests.size(), 1u);
    EXPECT_EQ(Client().currentTransferAPIRequests[0]->tokens, 2);
    views->StartLoading(1, "com.calvora.trundlo://?requestId=same-id&txId=tx-9");
    EXPECT_EQ(second.values, std::vector<std::string>{"tx-9"});
    EXPECT_EQ(first.Count(), 0u);
}

TEST_F(WalletTransferFaultTest, ResultsFindTheirTransferById) {
    server.On("POST", "/v1/requests",
              [n = std::make_shared<std::atomic<int>>(0)](const TestSupport::ReceivedRequest&) {
                  TestSupport::Reply reply;
                  reply.body = R"({"id":"id-)" + std::to_string(++*n) + "\"}";
                  return reply;
              });
    Answers a, b, c;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, a.Value(), a.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 1; }));
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, b.Value(), b.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 2; }));
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, c.Value(), c.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 3; }));
    views->StartLoading(1, "com.calvora.trundlo://?requestId=id-2&error=Declined");
    EXPECT_EQ(b.failures, std::vector<std::string>{"Declined"});
    views->StartLoading(2, "com.calvora.trundlo://?requestId=id-3");
    EXPECT_EQ(c.failures, std::vector<std::string>{"Transfer result without txId or error"});
    // The page's cancel reaches the oldest transfer still waiting.
    views->StartLoading(0, "com.calvora.trundlo://?cancel=true");
    EXPECT_EQ(a.failures, std::vector<std::string>{"User canceled"});
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    Client().DeepLink("com.calvora.trundlo://?cancel=true", false);
    EXPECT_EQ(a.Count() + b.Count() + c.Count(), 3u) << "a cancel with nothing pending does nothing";
}

TEST_F(WalletTransferFaultTest, ServerTextsInFailuresArePrintable) {
    server.Respond("POST", "/v1/requests", 200, R"({"id":"id-1"})");
    Answers page;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, page.Value(), page.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 1; }));
    views->StartLoading(0, "com.calvora.trundlo://?requestId=id-1&error=%1B%5B31mDeclined%0Aerror:%20fake");
    EXPECT_EQ(page.failures, std::vector<std::string>{"\\x1b[31mDeclined error: fake"});
}

}  // namespace
}  // namespace WalletClientTest
