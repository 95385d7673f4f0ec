// Guests: created once with the game's server token, found again by a later process, upgraded to a
// registered user on the wallet's guest page.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "wallet/zinnets_session.h"

namespace WalletClientTest {
namespace {

using ZinnetsSDK::ZinnetsSession;

class WalletGuestTest : public EmulatorTest {
protected:
    // A failed assertion inside StartWallet() returns only from that function. The wrapper makes
    // SetUp() return as well, and gtest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWallet()); }

    // Calls AuthorizeGuest(), steps frames until a callback has run, and requires that it was the
    // success one. An ASSERT here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their own test.
    void BecomeGuest() {
        Answers answers;
        Client().AuthorizeGuest(answers.Success(), answers.Failure());
        ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
        // The failure text is read only when there is one, because indexing an empty vector is
        // undefined.
        ASSERT_EQ(answers.successes, 1) << (answers.failures.empty() ? "" : answers.failures[0]);
    }
};

TEST_F(WalletGuestTest, FirstStartCreatesAGuestAndALaterProcessFindsIt) {
    int started = 0;
    Engine::Subscriptions listening;
    listening += ZinnetsSDK::Zinnets::OnAuthorizationStart.Subscribe([&] { ++started; });
    Answers answers;
    Client().AuthorizeGuest(answers.Success(), answers.Failure());
    EXPECT_EQ(answers.Count(), 0u) << "the answer needs a request, so it comes in a later frame";
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_EQ(started, 1);
    ASSERT_EQ(Sent(), std::vector<std::string>{"POST /v1/new-guest"});
    const auto created = SentRequests()[0];
    // No user token exists yet, so the creation request is authorized with the server token and
    // its body is an empty object.
    EXPECT_EQ(created.Header("Authorization"), std::string("Bearer ") + kServerToken);
    EXPECT_EQ(created.body, "{}");
    // A session built here sees what the client stored. The client's own session gives that same
    // guest token as its access token.
    const ZinnetsSession stored;
    EXPECT_FALSE(stored.GuestToken().empty());
    EXPECT_FALSE(stored.GuestFirebaseToken().empty());
    EXPECT_TRUE(Client().session->IsGuestSession());
    EXPECT_EQ(Client().session->AccessToken(), stored.GuestToken());

    // The recorded creation request is dropped, so an empty Sent() below proves that the second
    // AuthorizeGuest() sent nothing.
    RestartProcess();
    ClearRequests();
    Answers again;
    Client().AuthorizeGuest(again.Success(), again.Failure());
    EXPECT_EQ(again.successes, 1) << "the stored guest answers before AuthorizeGuest returns";
    // Extra frames give a late request or a second start event time to show up.
    StepFrames(20);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(started, 1);
}

TEST_F(WalletGuestTest, ARegisteredUserCannotBecomeAGuest) {
    // With a refresh token stored, AuthorizeGuest() calls neither callback. The refusal appears
    // only in the log, so a caller waiting for an answer would get none.
    StoreRefreshToken("refresh-tok-registered-1");
    Answers answers;
    Client().AuthorizeGuest(answers.Success(), answers.Failure());
    StepFrames(10);
    EXPECT_EQ(answers.Count(), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Authorization error. Registered user session exist."));
}

TEST_F(WalletGuestTest, AGuestsCallsCarryTheGuestToken) {
    ASSERT_NO_FATAL_FAILURE(BecomeGuest());
    // Without this, request 0 would be the guest creation from BecomeGuest(), which carries the
    // server token.
    ClearRequests();
    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    EXPECT_EQ(user.successes, 1);
    EXPECT_EQ(SentRequests().at(0).Header("Authorization"), "Bearer " + ZinnetsSession().GuestToken());
}

TEST_F(WalletGuestTest, SignUpTurnsTheGuestIntoARegisteredUser) {
    ASSERT_NO_FATAL_FAILURE(BecomeGuest());
    // Read before SignUp(), because the stored guest tokens are gone once the page has redirected.
    const std::string guestToken = ZinnetsSession().GuestToken();
    Answers answers;
    Client().SignUp(answers.Success(), answers.Failure(), false);
    ASSERT_EQ(views->Count(), 1u);
    EXPECT_EQ(views->At(0).loads.at(0), BaseUrl() + "/guest?token=" + guestToken +
                                            "&redirect_uri=com.calvora.trundlo://&inline=true"
                                            "&response_type=code&client_id=trundlo-test-app");
    // rfind(prefix, 0) == 0 is a prefix test; the code after the prefix differs from run to run.
    ASSERT_EQ(PlayPage("Sign up").rfind("com.calvora.trundlo://?code=", 0), 0u);
    EXPECT_FALSE(ZinnetsSession().IsGuestSession()) << "guest tokens go before the exchange";
    ASSERT_TRUE(StepUntil([&] { return answers.Count() > 0; }));
    EXPECT_EQ(answers.successes, 1);
    EXPECT_TRUE(ZinnetsSession().DoesHaveRefreshToken());
    EXPECT_TRUE(Client().IsAuthorized());

    Answers user;
    Client().GetUserDetails(user.Success(), user.Failure());
    ASSERT_TRUE(StepUntil([&] { return user.Count() > 0; }));
    ASSERT_EQ(user.successes, 1);
    EXPECT_EQ(Client().CurrentUser()->displayName.rfind("Player ", 0), 0u);
}

TEST_F(WalletGuestTest, ClosingTheGuestPageCancels) {
    ASSERT_NO_FATAL_FAILURE(BecomeGuest());
    Answers answers;
    Client().SignUp(answers.Success(), answers.Failure(), false);
    // Closing the view reports the failure at once, without stepping a frame, and leaves the guest
    // tokens in place so that the player stays a guest.
    EXPECT_TRUE(views->UserCloses(0));
    EXPECT_EQ(answers.failures, std::vector<std::string>{"User canceled"});
    EXPECT_TRUE(ZinnetsSession().IsGuestSession());
}

TEST_F(WalletGuestTest, SignUpWithTheExternalBrowserOpensThePageThere) {
    ASSERT_NO_FATAL_FAILURE(BecomeGuest());
    Answers answers;
    Client().SignUp(answers.Success(), answers.Failure(), true);
    // The last argument of SignUp() picks the place: true opens the guest page in the browser and
    // creates no view, false does the reverse.
    ASSERT_EQ(browserOpened.size(), 1u);
    EXPECT_EQ(browserOpened[0].rfind(BaseUrl() + "/guest?token=", 0), 0u);
    EXPECT_EQ(views->Count(), 0u);
}

}  // namespace
}  // namespace WalletClientTest
