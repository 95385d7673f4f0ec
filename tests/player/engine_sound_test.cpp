// The auto's engine as it is heard: the shipped sounds, mixed with no device, following the real
// auto through speeds, forms and the crash.
#include <vector>

#include "player/engine_sound.h"
#include "player_fixture.h"
#include "runtime/audio/mixer.h"
#include "scenes/sound_bank.h"
#include "support/audio_measure.h"

namespace {

using namespace PlayerTestSupport;
using Calvora::Trundlo::EnginePitch;
using Calvora::Trundlo::FormLoopGroup;
using Calvora::Trundlo::kRoadEngineGroup;

// Runs the player scene with sound rendered into buffers, so a test can measure what would be
// heard. The mixer is shared between tests, which is why both ends of the fixture reset it.
class EngineSoundTest : public PlayerTest {
protected:
    EngineSoundTest() {
        // The sounds are defined and the mixer is set to full effects volume and unmuted before
        // any run starts, so levels do not depend on an earlier test.
        Calvora::Scenes::DefineSounds();
        Engine::Audio::StopEverything();
        Engine::Audio::SetMuted(false);
        Engine::Audio::SetEffectsVolume(1);
        EXPECT_TRUE(Engine::Audio::OpenOfflineOutput());
    }
    ~EngineSoundTest() override {
        Engine::Audio::CloseOutput();
        Engine::Audio::StopEverything();
    }
    // Rendering also moves the offline output forward by the same time. Calls that ignore the
    // result use this to skip a glide or the tail of a sound.
    static std::vector<float> Listen(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * Engine::Audio::kSampleRate));
        Engine::Audio::RenderOutput(out);
        return out;
    }
};

TEST_F(EngineSoundTest, TheEnginePuttersFasterAsTheWorldSpeedsUp) {
    StartRun();
    ASSERT_TRUE(Engine::Audio::IsPlaying(kRoadEngineGroup));
    // The loop's own firing rate times the pitch factor gives the frequency to expect from the
    // speaker side.
    const float firingRate = Engine::Audio::Definition(kRoadEngineGroup).rate;
    float previous = 0;
    for (float speed : {0.0f, 14.0f, 22.0f, 30.0f}) {
        SCOPED_TRACE(speed);
        data->SetLevelSpeed(speed);
        // The player passes the new speed on to the engine sound during a frame, so one is needed
        // before listening.
        runtime().Step();
        ASSERT_TRUE(player->isGrounded);
        Listen(0.3);  // the pitch glides there
        const float heard = TestSupport::DominantFrequency(Listen(0.6), 8, 200);
        const float expected = firingRate * EnginePitch(speed, false, false);
        // The measured frequency may be off by 4 percent. The speeds are listed in rising order,
        // so each must also sound higher than the last.
        EXPECT_NEAR(heard, expected, expected * 0.04f);
        EXPECT_GT(heard, previous);
        previous = heard;
    }
}

TEST_F(EngineSoundTest, EachFormSoundsItsTransformationAndItsOwnLoopUntilThePowerDown) {
    struct Case {
        PlayerState form;
        const char* loop;  // the form's own loop, or the road engine for the gadget forms
    };
    const Case cases[] = {
        {PlayerState::Bird, "BirdFlaps"},
        {PlayerState::Rocket, "RocketRoar"},
        {PlayerState::Jet, "JetWhine"},
        {PlayerState::Taxi, "TaxiHum"},
        {PlayerState::ScareCrow, "Auto_Riding_Four"},
        {PlayerState::Magnet, "Auto_Riding_Four"},
        {PlayerState::Horn, "Auto_Riding_Four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.form));
        StartRunAs(c.form);
        EXPECT_EQ(Played("Transformation"), 1);
        EXPECT_TRUE(Engine::Audio::IsPlaying(c.loop));
        // An empty group means the form has no loop of its own and keeps the road engine. Exactly
        // one of the two therefore plays.
        const bool ownLoop = !FormLoopGroup(c.form).empty();
        EXPECT_EQ(Engine::Audio::IsPlaying(kRoadEngineGroup), !ownLoop);
        // Skips the start of the form's sound so the level is measured once it is under way.
        Listen(0.2);
        EXPECT_GT(TestSupport::Rms(Listen(0.5)), 0.01f) << "the form is heard";

        // In a power-up form one obstacle costs the form, not the run, so the road engine must be
        // back afterwards.
        HitObstacle();  // the power-down
        ASSERT_EQ(player->playerState, PlayerState::Normal);
        EXPECT_TRUE(Engine::Audio::IsPlaying(kRoadEngineGroup));
        // For the gadget forms the listed loop is the road engine itself, which has to keep
        // playing here.
        if (ownLoop) {
            EXPECT_FALSE(Engine::Audio::IsPlaying(c.loop));
        }
        Engine::Audio::StopEverything();
    }
}

TEST_F(EngineSoundTest, ACrashCutsTheEngineAndTheEndOfTheSceneSilencesIt) {
    StartRun();
    Listen(0.3);
    // Shows that the engine was audible before the crash; otherwise the silence measured later
    // would prove nothing.
    ASSERT_GT(TestSupport::Rms(Listen(0.3)), 0.01f);
    HitObstacle();
    ASSERT_TRUE(player->IsPlayerDead());
    EXPECT_FALSE(Engine::Audio::IsPlaying(kRoadEngineGroup));
    Listen(1.0);  // the crash itself
    // Exactly zero, not just quiet: once the crash sound has run out, nothing may still be mixed
    // in.
    EXPECT_EQ(TestSupport::Peak(Listen(0.3)), 0.0f);

    StartRunAs(PlayerState::Jet);
    ASSERT_TRUE(Engine::Audio::IsPlaying("JetWhine"));
    // An empty scene has no player, so a loop still playing after the load would have outlived its
    // owner.
    runtime().RegisterScene("Elsewhere", [] {});
    runtime().LoadSceneNow("Elsewhere");
    EXPECT_FALSE(Engine::Audio::IsPlaying("JetWhine"));
    EXPECT_FALSE(Engine::Audio::IsPlaying(kRoadEngineGroup));
}

TEST_F(EngineSoundTest, APauseHoldsTheEngineAndTheFormsLoopUntilTheRunGoesOn) {
    // One form on the road engine and one with its own loop, because resuming has to pick the
    // right one of the two.
    for (PlayerState form : {PlayerState::Normal, PlayerState::Rocket}) {
        SCOPED_TRACE(Name(form));
        if (form == PlayerState::Normal)
            StartRun();
        else
            StartRunAs(form);
        const std::string_view loop = form == PlayerState::Normal ? kRoadEngineGroup : FormLoopGroup(form);
        ASSERT_TRUE(Engine::Audio::IsPlaying(loop));
        Listen(1.5);  // the offline output's clock: the cues before the pause have ended
        GameController::PauseGame();
        // Checked with no step in between: the state change itself stops the loop, not the next
        // frame.
        EXPECT_FALSE(Engine::Audio::IsPlaying(loop));
        // Skips the first moment after the stop, so that the level below can be required to be
        // exactly zero.
        Listen(0.1);
        EXPECT_EQ(TestSupport::Peak(Listen(0.3)), 0.0f) << "silent while paused";
        controller->ChangeGameState(GameState::CountDown);
        EXPECT_FALSE(Engine::Audio::IsPlaying(loop)) << "not during the resume countdown";
        controller->ChangeGameState(GameState::InGame);
        EXPECT_TRUE(Engine::Audio::IsPlaying(loop));
        // A rocket must come back with its roar alone; restarting the road engine as well would
        // fail here.
        EXPECT_EQ(Engine::Audio::IsPlaying(kRoadEngineGroup), form == PlayerState::Normal);
        Engine::Audio::StopEverything();
    }
}

}  // namespace
