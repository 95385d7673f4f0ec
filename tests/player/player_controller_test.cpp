// The auto before and at the start of a run, its taps, holds and landings.
#include <algorithm>

#include "player_fixture.h"

namespace PlayerTestSupport {
namespace {

TEST_F(PlayerTest, SceneStartPlacesTheAutoWithOneShapeAndAFullBag) {
    Build();
    runtime().Step();
    EXPECT_EQ(Player::_instance, player);
    // The auto sits on the left edge of the measured width: about 10.9 at the default camera
    // settings, so x is about -5.4.
    EXPECT_FLOAT_EQ(AutoPosition().x, -0.5f * DataManager::CameraWidth());
    EXPECT_EQ(player->playerState, PlayerState::Idle);
    ASSERT_GE(player->collisionShapes.size(), 6u);
    // EnabledShape stops at the first enabled shape, so the count is needed to show that no second
    // one is on.
    EXPECT_EQ(EnabledShapeCount(), 1);
    EXPECT_EQ(EnabledShape(), 0);

    // The order is random, so a sorted copy is compared: each value from 2 to 8 must be there
    // exactly once.
    std::array<int, 7> bag = player->PowerUpContainerArray();
    std::sort(bag.begin(), bag.end());
    EXPECT_EQ(bag, (std::array<int, 7>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(player->PowerUpContainerIndex(), 0);

    EXPECT_FALSE(player->autoShadow->ActiveSelf());
    EXPECT_FALSE(player->sparkSmoke->IsPlaying());
    EXPECT_EQ(player->sparkSmoke->sortingOrder, 16);
    EXPECT_EQ(player->crashSmoke->sortingOrder, 17);
    EXPECT_FALSE(player->destroyedParts->ActiveSelf());
    // Entering Idle at scene start is not announced, and neither is a game state.
    EXPECT_TRUE(events.empty());
}

TEST_F(PlayerTest, CountdownEndStartsTheEngineInNormalAfterTheGameState) {
    Build();
    // StartRun is not used here because it clears the very events and sounds this test checks.
    ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 120));
    Engine::Audio::ClearHistory();
    countDown->OnCountDown();
    // The game state comes first, so whoever hears of the new form finds the game already running.
    // Comparing the whole list also rejects repeated events.
    EXPECT_EQ(events, (std::vector<std::string>{"game InGame", "form Normal"}));
    EXPECT_EQ(Player::PowerUpIndex(), 1);
    EXPECT_EQ(player->playerState, PlayerState::Normal);
    EXPECT_EQ(autoAnimator->GetInteger("AutoID"), 1);
    EXPECT_EQ(Played("Auto_Riding_Four"), 1);
}

TEST_F(PlayerTest, PowerUpIndexKeepsBothCopiesEqualAndAnnouncingStoresNothing) {
    Build();
    // The form is kept as a number and as an enum value. SetPowerUpIndex has to write both, from 0
    // for Idle up to 8.
    for (int value = 0; value <= 8; ++value) {
        Player::SetPowerUpIndex(value);
        EXPECT_EQ(player->powerUpIndex, value);
        EXPECT_EQ(static_cast<int>(player->playerState), value);
        EXPECT_EQ(Player::PowerUpIndex(), value);
    }
    EXPECT_TRUE(events.empty()) << "writing the form announces nothing";

    Player::SetPowerUpIndex(1);
    // ChangePlayerState only tells the listeners: Bird is announced while the stored form stays
    // Normal. Code that changes the form therefore needs both calls.
    Player::ChangePlayerState(PlayerState::Bird);
    EXPECT_EQ(events, (std::vector<std::string>{"form Bird"}));
    EXPECT_EQ(player->playerState, PlayerState::Normal);
}

// What one tap on the road should do for a stored form.
struct TapCase {
    PlayerState form;
    bool jumps;
    const char* sound;  // played by the jump; null for none
};

// Only the stored form decides what a tap does, so each case sets it directly on a grounded auto.
TEST_F(PlayerTest, TapOnTheRoadJumpsByForm) {
    const TapCase cases[] = {
        {PlayerState::Idle, false, nullptr},      {PlayerState::Normal, true, "AutoJumpSFX"},
        {PlayerState::Bird, true, "FlappingSFX"}, {PlayerState::Rocket, false, nullptr},
        {PlayerState::Jet, false, nullptr},       {PlayerState::Taxi, true, nullptr},
        {PlayerState::ScareCrow, true, nullptr},  {PlayerState::Magnet, true, nullptr},
        {PlayerState::Horn, true, nullptr},
    };
    // One run serves all the cases, so each has to wait for the previous jump to land before it
    // starts.
    StartRun();
    for (const TapCase& c : cases) {
        SCOPED_TRACE(Name(c.form));
        // The ground flag can be set while the body is still settling, so the vertical speed must
        // have died down too.
        ASSERT_TRUE(runtime().StepUntil(
            [this] { return player->isGrounded && std::abs(body->Velocity().y) < 0.01f; }, 240));
        // This stores the form without transforming the auto, so even as Rocket it keeps its
        // weight and stays on the road.
        Player::SetPowerUpIndex(static_cast<int>(c.form));
        // Shown by hand, so that hiding it is visible for every form.
        player->autoShadow->SetActive(true);
        Engine::Audio::ClearHistory();

        input->OnTap();
        EXPECT_FALSE(player->autoShadow->ActiveSelf()) << "every tap hides the shadow";
        runtime().Step();
        if (c.jumps) {
            EXPECT_GT(body->Velocity().y, 5.0f);
            EXPECT_FALSE(player->isGrounded);
        } else {
            EXPECT_LT(body->Velocity().y, 0.5f);
            EXPECT_TRUE(player->isGrounded);
        }
        // The null test comes first because a string_view must not be made from a null pointer.
        // Taxi, for instance, jumps with no sound, so both groups expect 0.
        for (const char* group : {"AutoJumpSFX", "FlappingSFX"})
            EXPECT_EQ(Played(group), c.sound && std::string_view(c.sound) == group ? 1 : 0) << group;
        // The bird is left out because its flap uses the BirdJump trigger instead of the Jump
        // flag.
        if (c.jumps && c.form != PlayerState::Bird) {
            EXPECT_TRUE(autoAnimator->GetBool("Jump"));
        }
    }
}

TEST_F(PlayerTest, TapInTheAirDoesNothingForAGroundedForm) {
    for (PlayerState form : {PlayerState::Normal, PlayerState::Taxi}) {
        SCOPED_TRACE(Name(form));
        StartRun();
        Player::SetPowerUpIndex(static_cast<int>(form));
        input->OnTap();
        runtime().StepFrames(10);
        ASSERT_FALSE(player->isGrounded);
        // Gravity alone must lower this speed in the next step, while a second jump would raise
        // it.
        const float rising = body->Velocity().y;
        // Forgets the sound of the first jump, which Normal does play.
        Engine::Audio::ClearHistory();
        player->autoShadow->SetActive(true);

        input->OnTap();
        runtime().Step();
        EXPECT_LT(body->Velocity().y, rising) << "no second jump in the air";
        EXPECT_EQ(Played("AutoJumpSFX"), 0);
        EXPECT_FALSE(player->autoShadow->ActiveSelf());
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, BirdFlapsInTheAirAndLosesItsSidewaysDrift) {
    StartRunAs(PlayerState::Bird);
    input->OnTap();
    runtime().StepFrames(8);
    ASSERT_FALSE(player->isGrounded);
    // A sideways, falling speed shows that a flap replaces the velocity instead of adding to it:
    // the result is 0 across and the full jumpHeight up, not jumpHeight minus 4.
    body->SetVelocity({3, -4});
    player->sparkSmoke->Play();

    input->OnTap();
    // Checked before the next step, while gravity has not yet changed the speed and the trigger
    // has not been used up.
    EXPECT_EQ(body->Velocity(), (Engine::Vector2{0, static_cast<float>(player->jumpHeight)}));
    EXPECT_TRUE(autoAnimator->IsTriggerSet("BirdJump"));
    EXPECT_FALSE(player->sparkSmoke->IsPlaying());
    runtime().Step();
    EXPECT_EQ(autoAnimator->CurrentState(), "BirdFlap");
    EXPECT_FLOAT_EQ(body->Velocity().x, 0);
    // One for the tap on the road and one for the tap in the air.
    EXPECT_EQ(Played("FlappingSFX"), 2);
}

// How a form leaves the road, and whether it lands with sparks or with its shadow.
struct LandingCase {
    PlayerState form;
    bool hold;  // leaves the road by holding rather than tapping
    bool sparks;
};

TEST_F(PlayerTest, LandingOnTheRoadShowsShadowOrSparksByForm) {
    const LandingCase cases[] = {
        {PlayerState::Normal, false, false}, {PlayerState::Taxi, false, false},
        {PlayerState::Horn, false, false},   {PlayerState::Bird, false, true},
        {PlayerState::Jet, true, true},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(Name(c.form));
        // Normal is not in the bag, so StartRunAs would search for a seed forever. StartRun
        // already ends in Normal.
        if (c.form == PlayerState::Normal)
            StartRun();
        else
            StartRunAs(c.form);
        ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 240));
        // A tap does not lift the jet, so it is held for ten frames and then let go.
        if (c.hold) {
            input->OnPointerDown({});
            runtime().StepFrames(10);
            input->OnPointerUp({});
        } else {
            input->OnTap();
            runtime().Step();
        }
        // Without this the wait below could pass at once on the old ground contact.
        ASSERT_FALSE(player->isGrounded);
        ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 240)) << "never landed";
        EXPECT_FALSE(autoAnimator->GetBool("Jump"));
        // Exactly one of the two is expected, so the shadow check is the reverse of the spark
        // check.
        EXPECT_EQ(player->sparkSmoke->IsPlaying(), c.sparks);
        EXPECT_EQ(player->autoShadow->ActiveSelf(), !c.sparks);
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, RocketRisesToTheSkyLimitWhichCountsAsLanding) {
    StartRunAs(PlayerState::Rocket);
    // A negative scale turns gravity round, so the rocket falls upwards.
    EXPECT_FLOAT_EQ(body->GravityScale(), -5);
    ASSERT_TRUE(runtime().StepUntil([this] { return AutoPosition().y > 0; }, 240));
    // The sparks and the Jump flag are set by hand in mid-air, so that finding both cleared
    // afterwards proves the sky contact did it.
    player->sparkSmoke->Play();
    autoAnimator->SetBool("Jump", true);
    RiseToSky();
    // The limit's lower edge is at 5, so the auto's centre must be above 3.5.
    EXPECT_GT(AutoPosition().y, kSkyY - 1.5f);
    EXPECT_FALSE(autoAnimator->GetBool("Jump"));
    EXPECT_FALSE(player->sparkSmoke->IsPlaying());
}

TEST_F(PlayerTest, HoldingDrivesTheJetUp) {
    StartRunAs(PlayerState::Jet);
    ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 240));
    const float start = AutoPosition().y;
    input->OnPointerDown({});
    runtime().StepFrames(20);
    EXPECT_GT(AutoPosition().y, start + 1);
    EXPECT_FALSE(player->isGrounded);
    EXPECT_TRUE(autoAnimator->GetBool("Jump"));
    EXPECT_TRUE(player->OnInputPointerDown());

    // Started by hand to show that letting go both stops the sparks and removes the living
    // particles at once, without a step in between.
    player->sparkSmoke->Play();
    input->OnPointerUp({});
    EXPECT_FALSE(player->OnInputPointerDown());
    EXPECT_FALSE(player->sparkSmoke->IsPlaying());
    EXPECT_EQ(player->sparkSmoke->ParticleCount(), 0u);
}

TEST_F(PlayerTest, HoldingPushesTheRocketDownAndTipsItsNose) {
    StartRunAs(PlayerState::Rocket);
    RiseToSky();
    const float atSky = AutoPosition().y;
    GameObject& cameraObject = built.cameraShake->gameObject();
    bool shook = false;
    // A shake may pass through the rest position in some frame, so one displaced frame out of
    // twelve is enough.
    for (int frame = 0; frame < 12; ++frame) {
        runtime().Step();
        shook = shook || cameraObject.Position() != Vector3{};
    }
    EXPECT_TRUE(shook) << "a flying rocket keeps the camera shaking";

    input->OnPointerDown({});
    runtime().StepFrames(20);
    EXPECT_LT(AutoPosition().y, atSky - 1);
    EXPECT_LT(player->AngleIncrement(), 0);
    // Despite its name, AngleIncrement is the whole rotation about z, not a change per frame.
    EXPECT_FLOAT_EQ(player->gameObject().RotationZ(), player->AngleIncrement());
    // With the 20 frames before, the hold lasts 60, long enough to show that the tilt stops
    // growing.
    runtime().StepFrames(40);
    EXPECT_LE(player->AngleIncrement(), -9.0f);
    EXPECT_GE(player->AngleIncrement(), -10.6f) << "the nose stops at about -10 degrees";

    input->OnPointerUp({});
    runtime().StepFrames(60);
    // The nose may come to rest slightly above level, but not below it.
    EXPECT_GE(player->AngleIncrement(), 0);
    EXPECT_LT(player->AngleIncrement(), 0.6f) << "released, it comes back to about level";
    EXPECT_FLOAT_EQ(player->gameObject().RotationZ(), player->AngleIncrement());
}

TEST_F(PlayerTest, HoldingDoesNothingForFormsThatDoNotFlyByHolding) {
    for (PlayerState form : {PlayerState::Bird, PlayerState::Taxi}) {
        SCOPED_TRACE(Name(form));
        StartRunAs(form);
        // The start height is only a fair reference once the auto has stopped settling.
        ASSERT_TRUE(runtime().StepUntil(
            [this] { return player->isGrounded && std::abs(body->Velocity().y) < 0.01f; }, 240));
        const float start = AutoPosition().y;
        input->OnPointerDown({});
        runtime().StepFrames(20);
        EXPECT_TRUE(player->isGrounded);
        EXPECT_NEAR(AutoPosition().y, start, 0.05f);
        input->OnPointerUp({});
        Restart();
        events.clear();
    }
}

}  // namespace
}  // namespace PlayerTestSupport
