// The power-up banner: the form's name, popped in to (1, 0.8) and out again to nothing.
#include <cmath>
#include <optional>

#include "player/player.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

using PS = Player::PlayerState;

// Tests raise Player::OnPlayerStateChanged and then read the live HUD banner. SetUp loads the HUD
// and takes one frame first, because banner() and text() reach through menu().
class PowerUpBannerTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        LoadHud();
        runtime().Step();
    }
    Engine::GameObject& banner() { return *menu().powerupNotificationPanel; }
    const std::string& text() { return menu().bannerText->text; }
    // Steps until the banner switches itself off; the game time that took.
    double UntilHidden(double since) {
        // If 600 frames pass without the banner going off, the expectation fails but the time is
        // still returned, so a timing check after it can fail as well.
        EXPECT_TRUE(runtime().StepUntil([this] { return !banner().ActiveSelf(); }, 600));
        return Engine::Time::GameTime() - since;
    }
    // z is left unchecked.
    static void ExpectScale(Engine::Vector3 actual, float x, float y) {
        EXPECT_NEAR(actual.x, x, 1e-3);
        EXPECT_NEAR(actual.y, y, 1e-3);
    }
};

TEST_F(PowerUpBannerTest, EachPowerUpFormShowsItsNameAndOtherFormsNothing) {
    const std::pair<PS, std::optional<std::string>> forms[] = {
        {PS::Idle, std::nullopt},     {PS::Normal, std::nullopt}, {PS::Bird, "Bird"},
        {PS::Rocket, "Rocket"},       {PS::Jet, "Jet"},           {PS::Taxi, "Taxi"},
        {PS::ScareCrow, "ScareCrow"}, {PS::Magnet, "Magnet"},     {PS::Horn, "Horn"},
        {PS::Dead, std::nullopt},
    };
    ASSERT_FALSE(banner().ActiveSelf()) << "hidden from the start";
    for (const auto& [form, name] : forms) {
        SCOPED_TRACE(PlayerStateName(form));
        // A marker text, so that a form without a name is seen to leave the text untouched and not
        // just the banner hidden.
        menu().bannerText->text = "before";
        Player::OnPlayerStateChanged.Raise(form);
        if (!name) {
            EXPECT_FALSE(banner().ActiveSelf());
            EXPECT_EQ(text(), "before");
            continue;
        }
        EXPECT_TRUE(banner().ActiveSelf());
        EXPECT_EQ(text(), *name);
        // Read before any frame is stepped, so raising the event must itself reset the scale to
        // nothing.
        ExpectScale(banner().LocalScale(), 0, 0);
        // Waits the sequence out so that the next form starts from a hidden banner; the returned
        // time is not used.
        UntilHidden(0);
    }
}

TEST_F(PowerUpBannerTest, PopsInThenHoldsThenShrinksAwayAndSwitchesOff) {
    const double shownAt = Engine::Time::GameTime();
    Player::OnPlayerStateChanged.Raise(PS::ScareCrow);

    Seconds(0.1);
    const Engine::Vector3 growing = banner().LocalScale();
    // Halfway through the 0.2 s pop. The bounds are wide, so they do not tie the test to one
    // easing curve.
    EXPECT_GT(growing.x, 0.1f);
    EXPECT_LT(growing.x, 0.99f);
    EXPECT_NEAR(growing.y, growing.x * 0.8f, 1e-3) << "grows towards (1, 0.8)";

    Seconds(0.1);  // 0.2 s
    ExpectScale(banner().LocalScale(), 1, 0.8f);
    Seconds(0.9);  // held for 1 s
    ExpectScale(banner().LocalScale(), 1, 0.8f);
    EXPECT_TRUE(banner().ActiveSelf());

    Seconds(0.2);  // 1.3 s: shrinking uniformly
    const Engine::Vector3 shrinking = banner().LocalScale();
    EXPECT_GT(shrinking.x, 0.01f);
    EXPECT_LT(shrinking.x, 0.99f);
    EXPECT_LT(shrinking.y, 0.8f);
    EXPECT_TRUE(banner().ActiveSelf());

    const double shownFor = UntilHidden(shownAt);
    // The tolerance is one and a half frames, 0.025 s, because the switch-off can only be seen at
    // a frame's end.
    EXPECT_NEAR(shownFor, 0.2 + 1 + 0.2, 1.5 / 60);
    ExpectScale(banner().LocalScale(), 0, 0);
}

TEST_F(PowerUpBannerTest, TheFirstBannersEndSwitchesOffASecondOneShownMeanwhile) {
    const double firstAt = Engine::Time::GameTime();
    Player::OnPlayerStateChanged.Raise(PS::Bird);
    // Falls inside the first banner's hold, which runs from 0.2 s to 1.2 s.
    Seconds(1.0);
    Player::OnPlayerStateChanged.Raise(PS::Rocket);
    EXPECT_EQ(text(), "Rocket");
    EXPECT_TRUE(banner().ActiveSelf());

    // Measured from the first event: the banner goes off 0.4 s after Rocket appeared, not at
    // Rocket's own end at 2.4 s.
    EXPECT_NEAR(UntilHidden(firstAt), 1.4, 1.5 / 60) << "the first sequence's completion";
    EXPECT_EQ(text(), "Rocket");

    // The second sequence plays on and ends in the same way.
    Seconds(1.5);
    // About 2.9 s after the first event, so the second sequence has also passed its end at 2.4 s.
    EXPECT_FALSE(banner().ActiveSelf());
    ExpectScale(banner().LocalScale(), 0, 0);
}

TEST_F(PowerUpBannerTest, GameOverHidesIt) {
    Player::OnPlayerStateChanged.Raise(PS::Taxi);
    // Still in the hold, so the banner would stay up by itself. No frame is stepped after
    // GameOver, so the hiding has to happen inside that call.
    Seconds(0.5);
    ASSERT_TRUE(banner().ActiveSelf());
    GameController::GameOver("OUT OF LIVES");
    EXPECT_FALSE(banner().ActiveSelf());
}

}  // namespace
}  // namespace ScreensTest
