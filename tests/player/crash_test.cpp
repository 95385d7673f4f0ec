// What an obstacle does to the auto outside the power-up forms: nothing before the run, the crash
// in the normal form.
#include "player_fixture.h"

namespace PlayerTestSupport {
namespace {

TEST_F(PlayerTest, ObstacleBeforeTheRunStartsDoesNothing) {
    Build();
    // The auto must be on the ground first, so that the hit meets it in its settled position and
    // not during the fall.
    ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 120));
    HitObstacle();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(player->IsPlayerDead());
    EXPECT_TRUE(body->Simulated());
    EXPECT_EQ(controller->currentGameState, GameState::StartMenu);
}

TEST_F(PlayerTest, ObstacleInNormalCrashesTheAutoOnceAndEndsTheRun) {
    // Both obstacle kinds must lead to the same crash, each in a fresh run.
    for (const char* pool : {"Barricade", "BannerBoard"}) {
        SCOPED_TRACE(pool);
        StartRun();
        const Vector3 at = AutoPosition();
        // Two obstacles met in the same step: the second finds the auto dead.
        ASSERT_NE(Spawn(pool, at), nullptr);
        // The offset of 0.3 puts both obstacles on the auto within one step. Without a check for
        // an auto that is already dead, the events and the hit sound would come twice.
        ASSERT_NE(Spawn(pool, at + Vector3{0.3f, 0, 0}), nullptr);
        runtime().Step();

        EXPECT_EQ(events, (std::vector<std::string>{"form Dead", "game GameOver"}))
            << "the form event comes first, the game state once";
        EXPECT_EQ(GameController::GameOverReason(), "OUT OF LIVES");
        EXPECT_TRUE(controller->shouldSubmitScore);
        EXPECT_TRUE(player->IsPlayerDead());
        EXPECT_EQ(player->playerState, PlayerState::Normal) << "Dead is announced, never stored";
        EXPECT_FLOAT_EQ(data->levelSpeed, 0);
        // The whole auto leaves the physics and its body is hidden, while the loose parts and the
        // smoke take over.
        EXPECT_FALSE(body->Simulated());
        EXPECT_FALSE(BodyLook()->Enabled());
        EXPECT_TRUE(autoAnimator->Enabled());
        EXPECT_TRUE(player->destroyedParts->ActiveSelf());
        EXPECT_TRUE(player->crashSmoke->IsPlaying());
        EXPECT_EQ(built.transformationAnimator->CurrentState(), "Transformation");
        EXPECT_TRUE(built.cameraShake->isShaking);
        EXPECT_EQ(Stopped("Auto_Riding_Four"), 1);
        EXPECT_EQ(Played("AutoHit_SFX"), 1);

        // The decorations and the speeds of the pieces are read one frame after the crash, not in
        // the same step.
        runtime().Step();
        EXPECT_EQ(ShownDecorations(), 0) << "the wreck shows no part of the whole auto";
        // With no pieces the loop below would pass without checking anything.
        ASSERT_FALSE(player->destroyedParts->Children().empty());
        for (GameObject* piece : player->destroyedParts->Children())
            EXPECT_GT(piece->GetComponent<Engine::Rigidbody2D>()->Velocity().x, 5.0f) << piece->Name();
        Restart();
        // The list outlives the restart, and leftovers would break the exact comparison for the
        // next pool.
        events.clear();
    }
}

TEST_F(PlayerTest, WreckStaysDownWhenTheCrashEffectEnds) {
    StartRun();
    HitObstacle();
    ASSERT_TRUE(player->IsPlayerDead());
    const Vector3 wreck = AutoPosition();
    ASSERT_TRUE(
        runtime().StepUntil([this] { return built.transformationAnimator->CurrentState() == "Idle"; }, 600))
        << "the crash effect never ended";
    // Five more frames give a late reaction to the end of the effect time to show itself.
    runtime().StepFrames(5);
    EXPECT_FLOAT_EQ(data->levelSpeed, 0) << "the world stays stopped";
    EXPECT_FALSE(body->Simulated()) << "the auto stays down";
    EXPECT_EQ(AutoPosition(), wreck);

    // Called directly on a dead auto, this must neither restart the world nor bring the body back,
    // and it must add no event to the two from the crash.
    player->AssembleAuto();
    EXPECT_FLOAT_EQ(data->levelSpeed, 0);
    EXPECT_FALSE(body->Simulated());
    EXPECT_EQ(events, (std::vector<std::string>{"form Dead", "game GameOver"}));
}

}  // namespace
}  // namespace PlayerTestSupport
