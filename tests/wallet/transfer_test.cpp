// Transfers: confirmed on the wallet's page (approved, declined, cancelled, closed) or approved at
// once with the server token, with the fallbacks between the two.
#include <gtest/gtest.h>

#include <algorithm>

#include "client_fixture.h"
#include "support/fault_server.h"
#include "wallet/zinnets_init.h"
#include "wallet/zinnets_session.h"
#include "wallet/zinnets_web_view.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::TransferAPIRequest;

// Drives the client's transfers from creation to the single answer each one gets, and checks the
// requests sent, the pages opened, the pending list and the balance. Guest and registered
// transfers run against an emulated wallet whose pages are played by pressing their links. Replies
// that wallet does not give come from a scripted server. Nothing moves until frames are stepped,
// so a test starts a transfer, steps until a page or an answer appears, and only then reads the
// request's ids. Views are counted and indexed from 0 in the order they open, login pages
// included.
class WalletTransferTest : public EmulatorTest {
protected:
    // A fatal assertion in here only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The auto-approval flag is set after StartWallet, on
    // the instance then current. The request log is emptied last, so index 0 of the log is the
    // first request the test itself causes.
    void StartAsGuest(bool autoApproval = false) {
        ASSERT_NO_FATAL_FAILURE(StartWallet());
        ZinnetsSDK::ZinnetsInit::Instance->useAutoapproval = autoApproval;
        Answers guest;
        Client().AuthorizeGuest(guest.Success(), guest.Failure());
        ASSERT_TRUE(StepUntil([&] { return guest.Count() > 0; }));
        ClearRequests();
    }
    // Returns right after handing the transfer over, without stepping. The caller keeps the shared
    // request because requestId and txId are read from it later: the first once the page is open,
    // the second once the transfer has succeeded.
    std::shared_ptr<TransferAPIRequest> Pay(Answers& answers, int tokens, std::string description = "") {
        auto request = std::make_shared<TransferAPIRequest>(tokens, std::move(description), answers.Value(),
                                                            answers.Failure());
        Client().CreateTransfer(request);
        return request;
    }
    // Steps until the confirmation page is open; its index.
    std::size_t WaitForPage(std::size_t before) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. The count passed in must be taken before the page opens: 0 for the
        // first page, 1 when a login page came earlier.
        EXPECT_TRUE(StepUntil([&] { return views->Count() > before; }));
        return views->Count() - 1;
    }
    std::int64_t Balance() {
        // -1 marks "no reply yet", which lets a real balance of 0 end the wait. If the query
        // fails, -1 is returned and the caller's comparison fails.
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
    // Balance() sent a request of its own. Without this the creation would not be the sole entry
    // in the log below.
    ClearRequests();
    Answers answers;
    auto request = Pay(answers, 5, "Extra life");
    const std::size_t page = WaitForPage(0);
    // An open page is not an outcome: the transfer is created and pending, but no callback has
    // run.
    EXPECT_EQ(answers.Count(), 0u);
    ASSERT_EQ(Sent(), std::vector<std::string>{"POST /v1/requests"});
    EXPECT_EQ(SentRequests()[0].body,
              R"({"tokens":5,"description":"Extra life","app_id":"trundlo-test-app"})");
    EXPECT_EQ(SentRequests()[0].Header("Authorization"),
              "Bearer " + ZinnetsSDK::ZinnetsSession().GuestToken());
    EXPECT_FALSE(request->requestId.empty());
    EXPECT_EQ(Client().currentTransferAPIRequests, std::vector<std::shared_ptr<TransferAPIRequest>>{request});
    // The page's address carries the id from the creation reply and the scheme to return to. A
    // guest's address also carries the guest's Firebase token, which a registered user's page does
    // without.
    EXPECT_EQ(views->At(page).loads.at(0),
              BaseUrl() + "/requests/" + request->requestId +
                  "?inline=true&redirect_uri=com.calvora.trundlo://&firebase_token=" +
                  ZinnetsSDK::ZinnetsSession().GuestFirebaseToken());

    const std::string link = PlayPage("Approve");
    // rfind with position 0 is a prefix test. The txId is made up by the service, so only the text
    // before it can be known here.
    EXPECT_EQ(link.rfind("com.calvora.trundlo://?requestId=" + request->requestId + "&txId=", 0), 0u) << link;
    ASSERT_EQ(answers.successes, 1);
    EXPECT_EQ(answers.values[0], request->txId);
    EXPECT_FALSE(request->txId.empty());
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    EXPECT_EQ(Balance(), before - 5);
    views->UserCloses(page);
    EXPECT_EQ(answers.Count(), 1u) << "a finished payment hears no later close";
}

// Each round ends one transfer without payment and expects exactly one failure. Closing the view
// gives the same text as the page's own cancel, while declining has its own.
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
        // The count is read after Pay but before any step, so it does not yet include the new
        // page. Counting afresh each round is needed because earlier rounds have opened views too.
        const std::size_t page = WaitForPage(views->Count());
        if (*c.link)
            PlayPage(c.link);
        else
            views->UserCloses(page);
        // The extra frames give a second, late answer the chance to show up before the counts are
        // checked.
        StepFrames(5);
        EXPECT_EQ(answers.failures, std::vector<std::string>{c.failure}) << c.link;
        EXPECT_EQ(answers.successes, 0) << c.link;
        EXPECT_TRUE(Client().currentTransferAPIRequests.empty()) << c.link;
    }
    // None of the three rounds may cost anything, so the full grant is still there.
    EXPECT_EQ(Balance(), Settings().guestGrant);
}

// Several payment pages open at once, each ended by the user in turn; every order of pages and every
// mix of approving, cancelling on the page and closing the view. A parameter is the number of pages
// and the page ended first (split so the orders run side by side).
class WalletTransferOrderTest : public WalletTransferTest,
                                public testing::WithParamInterface<std::pair<std::size_t, std::size_t>> {
protected:
    // Cases() casts the numbers 0 to 2 to this type. A further way to end a page also needs the 3s
    // there changed, and a branch in the switch of RunOrders.
    enum class End { Approve, Cancel, Close };
    static const char* Name(End end) {
        return end == End::Approve ? "approve" : end == End::Cancel ? "cancel" : "close";
    }
    // The two lists are indexed differently: order by turn, ends by page number. With order {1, 0}
    // and ends {Approve, Close}, page 1 is closed first and page 0 approved second, described as
    // "1:close 0:approve ".
    struct Case {
        std::vector<std::size_t> order;  // the pages in the order the user ends them
        std::vector<End> ends;           // how each page (by page number) is ended
        std::string Describe() const {
            std::string text;
            for (std::size_t page : order) text += std::to_string(page) + ":" + Name(ends[page]) + " ";
            return text;
        }
    };
    // Combines each order that starts with the given page with all 3^pages mixes of endings. Two
    // pages give 1 order and 9 mixes, so 9 cases; three pages give 2 orders and 27 mixes, so 54.
    static std::vector<Case> Cases(std::size_t pages, std::size_t first) {
        std::vector<Case> cases;
        std::vector<std::size_t> order(pages);
        // The order must start sorted, because next_permutation returns false after the last
        // arrangement and would otherwise skip those before the starting one.
        for (std::size_t i = 0; i < pages; ++i) order[i] = i;
        do {
            // In a do-while loop, continue jumps to the condition, so the next permutation is
            // still produced.
            if (order[0] != first) continue;
            std::size_t mixes = 1;
            for (std::size_t i = 0; i < pages; ++i) mixes *= 3;
            for (std::size_t mix = 0; mix < mixes; ++mix) {
                Case c{order, {}};
                // Reads the mix as a base-3 number, lowest digit for page 0. For three pages, mix
                // 5 gives 5 % 3 = 2 (Close), then 1 (Cancel), then 0 (Approve).
                for (std::size_t i = 0, rest = mix; i < pages; ++i, rest /= 3)
                    c.ends.push_back(End(rest % 3));
                cases.push_back(c);
            }
        } while (std::next_permutation(order.begin(), order.end()));
        return cases;
    }

    // All cases of one parameter run in the same guest session, so the balance is read anew for
    // each. The grant is set before the guest is created and has to last for all of them: with
    // three pages each page is approved in 18 of the 54 cases, 18 * (1 + 2 + 4) = 126 in total.
    void RunOrders(std::size_t pages, std::size_t first) {
        Settings().guestGrant = 100000;
        ASSERT_NO_FATAL_FAILURE(StartAsGuest());
        for (const Case& c : Cases(pages, first)) {
            SCOPED_TRACE(c.Describe());
            const std::int64_t before = Balance();
            // Distinct powers of two: the balance tells which of the payments were made.
            std::vector<Answers> answers(pages);
            std::vector<std::shared_ptr<TransferAPIRequest>> requests;
            std::vector<std::size_t> shown;
            for (std::size_t i = 0; i < pages; ++i) {
                requests.push_back(Pay(answers[i], 1 << i));
                // Waiting for each page before paying again ties shown[i] to payment i. The check
                // that follows confirms it by the request id in the address.
                shown.push_back(WaitForPage(views->Count()));
                ASSERT_NE(views->At(shown[i]).loads.at(0).find("/requests/" + requests[i]->requestId + "?"),
                          std::string::npos);
            }
            ASSERT_EQ(Client().currentTransferAPIRequests.size(), pages);
            std::int64_t paid = 0;
            for (std::size_t page : c.order) {
                switch (c.ends[page]) {
                    case End::Approve:
                        PlayPage(shown[page], "Approve");
                        // Approving pages 0 and 2 adds 1 + 4 = 5, a sum no other choice of pages
                        // gives. A payment booked for the wrong page therefore shows up in the
                        // balance.
                        paid += 1 << page;
                        break;
                    case End::Cancel:
                        PlayPage(shown[page], "Cancel");
                        break;
                    case End::Close:
                        views->UserCloses(shown[page]);
                        break;
                }
                // Checked inside the loop, before the next page ends, so an answer held back until
                // a later page is finished counts as a failure.
                EXPECT_EQ(answers[page].Count(), 1u) << "page " << page << " is answered when it ends";
            }
            StepFrames(5);
            for (std::size_t page = 0; page < pages; ++page) {
                SCOPED_TRACE("page " + std::to_string(page));
                if (c.ends[page] == End::Approve) {
                    // Comparing the whole list proves there was one success and that it carried
                    // this transfer's own txId, not that of another open page.
                    EXPECT_EQ(answers[page].values, std::vector<std::string>{requests[page]->txId});
                    EXPECT_FALSE(requests[page]->txId.empty());
                    EXPECT_TRUE(answers[page].failures.empty());
                } else {
                    EXPECT_EQ(answers[page].successes, 0);
                    EXPECT_EQ(answers[page].failures, std::vector<std::string>{"User canceled"});
                }
            }
            EXPECT_TRUE(Client().currentTransferAPIRequests.empty()) << "nothing is left pending";
            // A handler left behind here would still react to a cancel meant for a later transfer.
            EXPECT_TRUE(ZinnetsSDK::ZinnetsWebView::OnCancelled.Empty());
            // Closing every page once more answers nothing a second time.
            for (std::size_t view : shown) views->UserCloses(view);
            for (std::size_t page = 0; page < pages; ++page) EXPECT_EQ(answers[page].Count(), 1u);
            // Read after the second round of closing, so it also shows that those closes changed
            // no payment.
            EXPECT_EQ(Balance(), before - paid);
        }
    }
};

TEST_P(WalletTransferOrderTest, PagesEndedInAnyOrderAnswerEachTransferOnce) {
    RunOrders(GetParam().first, GetParam().second);
}

// Five parameters cover all orders: 2 * 9 cases for two pages and 3 * 54 for three, 180 together.
// The first page must be below the page count, otherwise Cases() returns nothing and the test
// passes without checking a transfer.
INSTANTIATE_TEST_SUITE_P(
    PagesAndFirst, WalletTransferOrderTest,
    testing::Values(std::pair<std::size_t, std::size_t>{2, 0}, std::pair<std::size_t, std::size_t>{2, 1},
                    std::pair<std::size_t, std::size_t>{3, 0}, std::pair<std::size_t, std::size_t>{3, 1},
                    std::pair<std::size_t, std::size_t>{3, 2}),
    [](const testing::TestParamInfo<std::pair<std::size_t, std::size_t>>& param) {
        // Test names may hold only letters, digits and underscores, so the pair is spelled out, as
        // in "3_pages_first_1".
        return std::to_string(param.param.first) + "_pages_first_" + std::to_string(param.param.second);
    });

TEST_F(WalletTransferTest, ARegisteredUsersPageEndsWithTheScheme) {
    ASSERT_NO_FATAL_FAILURE(StartWallet());
    Answers login;
    Client().Authorize(login.Success(), login.Failure(), false);
    // This approves the login page, which is view 0. The payment page is therefore view 1, and the
    // wait below starts from a count of 1.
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

// With auto-approval on, the transfer completes in four requests and opens no view. Only the first
// and last are named here: the creation, and the approval that uses its id.
TEST_F(WalletTransferTest, AutoApprovedWithoutAPage) {
    ASSERT_NO_FATAL_FAILURE(StartAsGuest(true));
    Answers answers;
    auto request = Pay(answers, 7);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    // The streamed text is evaluated only if the assertion fails, so at(0) is not reached on an
    // empty list when the transfer succeeds.
    ASSERT_EQ(answers.successes, 1) << answers.failures.at(0);
    EXPECT_EQ(answers.values[0], request->txId);
    EXPECT_EQ(views->Count(), 0u);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "POST /v1/requests");
    EXPECT_EQ(sent[3], "POST /v1/requests/" + request->requestId + "/autoApprove");
    const auto approve = SentRequests()[3];
    // The approval is sent with the server token, where the creation of a page transfer uses the
    // guest's own.
    EXPECT_EQ(approve.Header("Authorization"), std::string("Bearer ") + kServerToken);
    const std::string address = Client().CurrentUser()->accounts.at(0)->address;
    // The body names the user and the first account's address, so both have to be known to the
    // client before the approval can be sent.
    EXPECT_EQ(approve.body, R"({"clientId":"trundlo-test-app","userId":")" + Client().CurrentUser()->userId +
                                R"(","address":")" + address + "\"}");
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
    EXPECT_EQ(Balance(), Settings().guestGrant - 7);
}

// A refusal of auto-approval as such is not reported to the caller. The client creates a second
// request, and the one answer comes from its page.
TEST_F(WalletTransferTest, RefusedAutoApprovalFallsBackToThePage) {
    Settings().allowAutoApproval = false;
    ASSERT_NO_FATAL_FAILURE(StartAsGuest(true));
    Answers answers;
    auto request = Pay(answers, 4);
    const std::size_t page = WaitForPage(0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 5u);
    // Only the prefix is compared, because the same request object now holds the id of the second
    // creation and the first id is no longer at hand.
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
    // One more than the whole grant, so the wallet refuses for lack of funds and says so. Such a
    // refusal is final, unlike the one that leads to the page.
    Pay(answers, static_cast<int>(Settings().guestGrant) + 1);
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_FALSE(answers.failures[0].empty());
    EXPECT_EQ(answers.failures[0].find("400"), std::string::npos) << "the wallet's message, not the status";
    // Leaves time for a fallback page to open, which would be wrong after a final failure.
    StepFrames(10);
    EXPECT_EQ(views->Count(), 0u);
}

// Failures the local service does not produce, from a fault server.
class WalletTransferFaultTest : public ClientTest {
protected:
    TestSupport::FaultServer server;
    // Stores a refresh token before authorizing, so the client is logged in without a page. This
    // sends nothing by itself: the first entry in the server's log is the request of the test. The
    // access token is fetched when a request is refused, unless a test sets one directly.
    WalletTransferFaultTest() {
        MakeClient(ConfigFor(server.BaseUrl()));
        StoreRefreshToken("refresh-tok-transfer-1");
        Client().Authorize(nullptr, nullptr, false);
    }
    // Lists everything since the fixture was built, as this log is not cleared between steps.
    std::vector<std::string> Sent() const {
        std::vector<std::string> sent;
        for (const auto& r : server.Requests()) sent.push_back(r.method + " " + r.path);
        return sent;
    }
};

// A 401 leads to one token refresh and one repeat with the new token. The second 401 ends the
// transfer, so a server that refuses every time cannot cause a loop.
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

// When the refresh itself is refused, its status is the failure, without the "Creating transfer
// failed" prefix that creation errors carry.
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
        // Replaces the reply set for this route in the previous round. The status stays 200, so
        // the failure can only come from reading the body.
        server.Respond("POST", "/v1/requests", 200, c.body);
        Answers answers;
        Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
        ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
        EXPECT_EQ(answers.failures, std::vector<std::string>{c.failure}) << c.body;
    }
    EXPECT_EQ(views->Count(), 0u);
}

// The creation for auto-approval breaks off in transport and the client goes on with a creation
// for the page. That one is cut short as well, and only then is the caller told, once.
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
    // With no account there is no address to put in the approval. The transfer fails and leaves
    // the pending list, although the creation had succeeded.
    server.Respond("GET", "/v1/accounts", 200, "[]");
    Answers answers;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(5, answers.Value(), answers.Failure()));
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"User account not loaded"});
    EXPECT_TRUE(Client().currentTransferAPIRequests.empty());
}

// Shows which replies are final and which lead to the page. A 400 with a message is reported in
// the wallet's words; a 400 without one, or a 404 even with one, opens the page. A 500 is reported
// by its status, and a 200 without a txId as malformed. Control characters in a message come out
// as text such as \x1b.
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
            // Ends this round's transfer. Each creation here returns the id r-2, so an open one
            // would still be pending under the same id in the next round.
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
    // Pending transfers are kept one per id. The second creation gets the same id, so the entry
    // with 1 token gives way to the one with 2, and the result is delivered to the second caller
    // only.
    ASSERT_EQ(Client().currentTransferAPIRequests.size(), 1u);
    EXPECT_EQ(Client().currentTransferAPIRequests[0]->tokens, 2);
    views->StartLoading(1, "com.calvora.trundlo://?requestId=same-id&txId=tx-9");
    EXPECT_EQ(second.values, std::vector<std::string>{"tx-9"});
    EXPECT_EQ(first.Count(), 0u);
}

TEST_F(WalletTransferFaultTest, ResultsFindTheirTransferById) {
    // Hands out id-1, id-2 and so on. The counter sits behind a shared pointer because an atomic
    // cannot be copied, and copies of the handler must go on counting together.
    server.On("POST", "/v1/requests",
              [n = std::make_shared<std::atomic<int>>(0)](const TestSupport::ReceivedRequest&) {
                  TestSupport::Reply reply;
                  reply.body = R"({"id":"id-)" + std::to_string(++*n) + "\"}";
                  return reply;
              });
    Answers a, b, c;
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, a.Value(), a.Failure()));
    // Waiting for each page keeps view and id in step: view 0 belongs to id-1, view 1 to id-2 and
    // view 2 to id-3.
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 1; }));
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, b.Value(), b.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 2; }));
    Client().CreateTransfer(std::make_shared<TransferAPIRequest>(1, c.Value(), c.Failure()));
    ASSERT_TRUE(StepUntil([&] { return views->Count() == 3; }));
    views->StartLoading(1, "com.calvora.trundlo://?requestId=id-2&error=Declined");
    EXPECT_EQ(b.failures, std::vector<std::string>{"Declined"});
    // A result that names its transfer but brings neither txId nor error still ends it, so the
    // caller is not left waiting.
    views->StartLoading(2, "com.calvora.trundlo://?requestId=id-3");
    EXPECT_EQ(c.failures, std::vector<std::string>{"Transfer result without txId or error"});
    // The page's cancel ends the transfer of that page.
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
    // After unescaping, the error holds an escape character and a line break. The first is written
    // out as \x1b and the second becomes a space, so the failure stays on one line.
    views->StartLoading(0, "com.calvora.trundlo://?requestId=id-1&error=%1B%5B31mDeclined%0Aerror:%20fake");
    EXPECT_EQ(page.failures, std::vector<std::string>{"\\x1b[31mDeclined error: fake"});
}

}  // namespace
}  // namespace WalletClientTest
