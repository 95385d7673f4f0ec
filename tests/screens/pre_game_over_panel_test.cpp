// The pre-game-over panel's presentation: a bouncy pop in and out, and two continue buttons that
// pulse while it is up.
#include <cmath>

#include "platform/tween.h"
#include "screens/pre_game_over_panel.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

// Seconds for one leg, up or down. A full pulse takes two legs: 2.5 s here and 2.32 s for the pay
// button, which is why the two drift apart.
constexpr float kAdsPeriod = 1.25f;
constexpr float kPayPeriod = 1.16f;

// A button's pulse started from scale `from` `elapsed` seconds ago: up to 1.05 and back, for ever,
// on the default ease.
float Pulse(float from, float period, double elapsed) {
    // Counts finished legs; odd ones run backwards. With period 1.25 and elapsed 1.5625, cycle is
    // 1, t is 0.25 and position is 0.75, so the button is on its way down.
    const int cycle = static_cast<int>(std::floor(elapsed / period));
    const float t = static_cast<float>((elapsed - cycle * static_cast<double>(period)) / period);
    const float position = cycle % 2 == 1 ? 1 - t : t;
    // The low end is `from`, not 1, so a pulse restarted from a partly grown button swings over a
    // narrower range.
    return from + (1.05f - from) * Engine::Easing::Evaluate(Engine::kDefaultEase, position);
}

// Builds a small scene with a panel and three buttons, so the tests drive the panel directly and
// compare its scales with values worked out from the easing functions.
class PreGameOverPanelTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        runtime().RegisterScene("Panel", [this] {
            using Engine::UI::Placement;
            Engine::GameObject* canvas = Engine::UI::CreateCanvas("Canvas");
            Placement centre;
            centre.size = {1000, 600};
            Engine::UI::Image* image = Engine::UI::CreateImage(canvas, "PreGameOver", centre, "Panel");
            // The button fields are filled in further down, after AddComponent has returned, so
            // nothing that runs inside that call can use them.
            panel = image->gameObject().AddComponent<PreGameOverPanel>();
            auto button = [&](const char* name, float x) {
                Placement at;
                at.position = {x, 150};
                at.size = {260, 120};
                return Engine::UI::CreateButton(&image->gameObject(), name, name, at, "Button");
            };
            panel->adsButton = button("Ads", -320);
            panel->payZinnetsButton = button("PayZinnets", 0);
            panel->quitButton = button("Quit", 320);
        });
        // Loading runs the builder above, so `panel` is null until this line.
        runtime().LoadSceneNow("Panel");
        runtime().Step();
    }
    Engine::GameObject& object() { return panel->gameObject(); }
    static float ScaleOf(const Engine::UI::Button* b) { return b->gameObject().LocalScale().x; }
    float Ads() const { return ScaleOf(panel->adsButton); }
    float Pay() const { return ScaleOf(panel->payZinnetsButton); }

    PreGameOverPanel* panel = nullptr;
};

TEST_F(PreGameOverPanelTest, StartsHiddenAndBouncesInToFullSize) {
    // The panel hides itself by scale; the object stays active.
    EXPECT_EQ(object().LocalScale(), (Engine::Vector3{0, 0, 0}));
    EXPECT_EQ(PreGameOverPanel::Instance(), panel);

    panel->ShowPreGameOverPanel();
    const float fractions[] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (float fraction : fractions) {
        // A fifth of the 0.25 s show is 0.05 s, or three frames, so the samples fall on 20, 40, 60
        // and 80 percent. The step after the loop completes it.
        Seconds(0.25 * 0.2);
        SCOPED_TRACE(fraction);
        const float eased = Engine::Easing::Evaluate(Engine::Ease::InOutBounce, fraction);
        EXPECT_NEAR(object().LocalScale().x, eased, 2e-3);
        EXPECT_NEAR(object().LocalScale().y, eased, 2e-3);
    }
    Seconds(0.25 * 0.2);
    EXPECT_NEAR(object().LocalScale().x, 1, 1e-4);
    EXPECT_NEAR(object().LocalScale().y, 1, 1e-4);
    // The show scales to (1, 1, 0), so z stays at zero even at full size.
    EXPECT_NEAR(object().LocalScale().z, 0, 1e-4);
    EXPECT_FLOAT_EQ(panel->quitButton->gameObject().LocalScale().x, 1) << "quit does not pulse";
}

TEST_F(PreGameOverPanelTest, TheContinueButtonsPulseOutOfStepBetween1And105) {
    panel->ShowPreGameOverPanel();
    float adsHigh = 0, payHigh = 0;
    // Six seconds cover more than two full pulses of both buttons, so the turn at either end is
    // checked too.
    for (int frame = 1; frame <= 6 * 60; ++frame) {
        runtime().Step();
        const double elapsed = frame / 60.0;
        ASSERT_NEAR(Ads(), Pulse(1, kAdsPeriod, elapsed), 2e-4) << "frame " << frame;
        ASSERT_NEAR(Pay(), Pulse(1, kPayPeriod, elapsed), 2e-4) << "frame " << frame;
        // The small slack allows for float rounding at the ends of the range.
        ASSERT_GE(std::min(Ads(), Pay()), 1 - 1e-5);
        ASSERT_LE(std::max(Ads(), Pay()), 1.05f + 1e-5);
        adsHigh = std::max(adsHigh, Ads());
        payHigh = std::max(payHigh, Pay());
        EXPECT_FLOAT_EQ(panel->quitButton->gameObject().LocalScale().x, 1);
    }
    // The ads peak falls exactly on frame 75, but the pay peak, at 1.16 s, falls between frames 69
    // and 70, hence the tolerance.
    EXPECT_NEAR(adsHigh, 1.05f, 1e-3);
    EXPECT_NEAR(payHigh, 1.05f, 1e-3);
}

TEST_F(PreGameOverPanelTest, HidingStopsThePulsesWhereTheyAreAndTheNextShowGoesOnFromThere) {
    panel->ShowPreGameOverPanel();
    // Both buttons are on their first way up, at 0.56 and 0.60 of a leg, so a stop here leaves
    // them clearly between the two ends.
    Seconds(0.7);
    panel->HidePreGameOverPanel();
    // Taken straight after the hide, with no frame between, as the values at which the pulses must
    // freeze.
    const float ads = Ads(), pay = Pay();
    EXPECT_GT(ads, 1.001f);
    EXPECT_LT(ads, 1.049f);
    EXPECT_GT(pay, 1.001f);
    EXPECT_LT(pay, 1.049f);

    Seconds(0.25);
    EXPECT_NEAR(object().LocalScale().x, 0, 1e-4);
    EXPECT_NEAR(object().LocalScale().y, 0, 1e-4);
    Seconds(2);
    // Compared exactly: a pulse still running would have moved the scale during these two seconds.
    EXPECT_EQ(Ads(), ads);
    EXPECT_EQ(Pay(), pay);

    panel->ShowPreGameOverPanel();
    for (int frame = 1; frame <= 3 * 60; ++frame) {
        runtime().Step();
        // The frozen scale becomes the low end of the new pulse, whose clock starts again at zero.
        ASSERT_NEAR(Ads(), Pulse(ads, kAdsPeriod, frame / 60.0), 2e-4) << "frame " << frame;
        ASSERT_NEAR(Pay(), Pulse(pay, kPayPeriod, frame / 60.0), 2e-4) << "frame " << frame;
    }
}

TEST_F(PreGameOverPanelTest, HidingDuringTheShowEndsHidden) {
    panel->ShowPreGameOverPanel();
    Seconds(0.1);
    ASSERT_GT(object().LocalScale().x, 0);
    panel->HidePreGameOverPanel();
    // Outlasts both the 0.15 s left of the show and the 0.25 s hide, so a show still running would
    // have had time to bring the panel back.
    Seconds(0.5);
    EXPECT_NEAR(object().LocalScale().x, 0, 1e-4);
    EXPECT_NEAR(object().LocalScale().y, 0, 1e-4);
}

TEST_F(PreGameOverPanelTest, ClickingItsButtonsChangesNothing) {
    int sceneBinding = 0;
    panel->adsButton->onClick.AddPersistentListener([&] { ++sceneBinding; });
    panel->ShowPreGameOverPanel();
    // The show is over by now. No frame is stepped between these snapshots and the checks, so a
    // difference could only come from the clicks.
    Seconds(0.5);
    const Engine::Vector3 scale = object().LocalScale();
    const float ads = Ads(), pay = Pay();
    const int tweens = Engine::Tweens::ActiveCount();
    for (Engine::UI::Button* b : {panel->adsButton, panel->payZinnetsButton, panel->quitButton}) {
        // The ads button has the scene's binding as well, yet it counts one here: persistent
        // listeners are counted separately.
        EXPECT_EQ(b->onClick.ListenerCount(), 1u) << b->gameObject().Name();
        EXPECT_TRUE(b->Click()) << b->gameObject().Name();
    }
    EXPECT_EQ(object().LocalScale(), scale);
    EXPECT_EQ(Ads(), ads);
    EXPECT_EQ(Pay(), pay);
    EXPECT_EQ(Engine::Tweens::ActiveCount(), tweens);
    EXPECT_TRUE(object().ActiveSelf());
    EXPECT_EQ(sceneBinding, 1) << "the scene's own binding runs beside it";

    // Its listeners go with it; the scene's binding stays.
    object().SetActive(false);
    // No frame is stepped after the deactivation, so the listeners have to be removed inside
    // SetActive.
    for (Engine::UI::Button* b : {panel->adsButton, panel->payZinnetsButton, panel->quitButton})
        EXPECT_EQ(b->onClick.ListenerCount(), 0u) << b->gameObject().Name();
    EXPECT_EQ(panel->adsButton->onClick.PersistentListenerCount(), 1u);
}

}  // namespace
}  // namespace ScreensTest
