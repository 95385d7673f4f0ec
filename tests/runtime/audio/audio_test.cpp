// Sound groups: what is recorded, what counts as playing, and the SDL output.
#include "platform/audio.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/log.h"
#include "platform/time.h"
#include "runtime/audio/synth.h"
#include "support/engine_fixture.h"

namespace Engine::Audio {
namespace {

// Plays and stops sound groups through the engine, steps frames and checks what the history and
// IsPlaying report, then opens the SDL output on a working and on a missing driver. The synth
// tests use plain TEST, since Render gets its sound, start sample, buffer and VoiceState as
// arguments. What is playing, the history and the mute flag sit behind free functions rather than
// in the fixture, so it resets them before each test and stops and clears again afterwards.
class AudioTest : public TestSupport::EngineTest {
protected:
    AudioTest() {
        StopEverything();
        ClearHistory();
        SetMuted(false);
    }
    ~AudioTest() override {
        CloseOutput();
        StopEverything();
        ClearHistory();
    }
};

using Kind = Record::Kind;

TEST_F(AudioTest, EveryPlayAndStopIsRecordedInOrder) {
    Play("Auto_Riding_Four");
    // Nothing of this group is playing, yet the stop is expected in the history: the record is of
    // the request, not of its effect.
    StopAll("AutoJumpSFX");
    Play("PowerUpVariation", 0.5f);
    // This play and the half-volume one before it must compare equal to the same expected record,
    // so volume plays no part in the comparison.
    Play("PowerUpVariation");
    StopAll("Auto_Riding_Four");
    const std::vector<Record> expected = {{Kind::Play, "Auto_Riding_Four"},
                                          {Kind::StopAll, "AutoJumpSFX"},
                                          {Kind::Play, "PowerUpVariation"},
                                          {Kind::Play, "PowerUpVariation"},
                                          {Kind::StopAll, "Auto_Riding_Four"}};
    EXPECT_EQ(History(), expected);
    ClearHistory();
    EXPECT_TRUE(History().empty());
    SetMuted(true);
    Play("CoinCollected");  // muted sounds are still asked for
    EXPECT_EQ(History(), (std::vector<Record>{{Kind::Play, "CoinCollected"}}));
}

TEST_F(AudioTest, AOneShotPlaysForItsDurationOnTheUnscaledClockAndALoopUntilStopped) {
    DefineGroup("Blip", {.duration = 0.1f});
    // Both groups have the same duration, so only the loop flag can explain why this one outlasts
    // the other.
    DefineGroup("Engine", {.duration = 0.1f, .loop = true});
    Play("Blip");
    Play("Engine");
    EXPECT_TRUE(IsPlaying("Blip"));
    Time::SetTimeScale(0);  // a pause does not hold sounds
    // Five frames must total less than 0.1 s and seven more than that; at 60 frames a second they
    // come to 0.083 s and 0.117 s.
    runtime().StepFrames(5);
    EXPECT_TRUE(IsPlaying("Blip"));
    runtime().StepFrames(2);  // 7 frames: past 0.1 s
    EXPECT_FALSE(IsPlaying("Blip"));
    runtime().StepFrames(120);
    EXPECT_TRUE(IsPlaying("Engine"));
    // Blip has already ended, so this stop finds nothing to do and must not touch the other group.
    StopAll("Blip");
    EXPECT_TRUE(IsPlaying("Engine"));
    StopAll("Engine");
    EXPECT_FALSE(IsPlaying("Engine"));
    EXPECT_FALSE(IsPlaying("Never"));
}

TEST_F(AudioTest, StopAllStopsEveryOverlappingSoundOfTheGroupOnly) {
    DefineGroup("Coin", {.duration = 1});
    DefineGroup("Horn", {.duration = 1});
    Play("Coin");
    // The second play overlaps the first. A StopAll that ended only one of them would leave
    // IsPlaying true below.
    Play("Coin");
    Play("Horn");
    runtime().Step();
    StopAll("Coin");
    EXPECT_FALSE(IsPlaying("Coin"));
    EXPECT_TRUE(IsPlaying("Horn"));
}

TEST_F(AudioTest, AnUndefinedGroupGetsAFixedSoundFromItsName) {
    for (const char* name : {"AutoHit_SFX", "woosh", "CrowAlert", "FlappingSFX"}) {
        SCOPED_TRACE(name);
        // Asking twice shows that the derived sound is the same on each request, not picked anew.
        const SoundDefinition a = Definition(name);
        const SoundDefinition b = Definition(name);
        EXPECT_EQ(a.wave, b.wave);
        EXPECT_EQ(a.frequency, b.frequency);
        EXPECT_EQ(a.duration, b.duration);
        EXPECT_FALSE(a.loop);
        EXPECT_GT(a.duration, 0.05f);
        EXPECT_LT(a.duration, 0.5f);
        EXPECT_GT(a.volume, 0);
        EXPECT_LE(a.volume, 1);
    }
    // The name was already looked up in the loop above, so an explicit definition has to win over
    // a derived one that was handed out before.
    DefineGroup("woosh", {.wave = Wave::Noise, .duration = 0.3f});
    EXPECT_EQ(Definition("woosh").wave, Wave::Noise);
    EXPECT_EQ(Definition("woosh").duration, 0.3f);
}

TEST(AudioSynth, RendersEachWaveWithinItsVolumeAndOnlyForItsLength) {
    for (Wave wave : {Wave::Sine, Wave::Square, Wave::Triangle, Wave::Noise}) {
        SCOPED_TRACE(static_cast<int>(wave));
        const SoundDefinition sound{
            .wave = wave, .frequency = 440, .endFrequency = 880, .duration = 0.1f, .volume = 0.5f};
        const std::uint64_t length = LengthInSamples(sound);
        // 0.1 s at 44100 samples a second is 4410 samples.
        ASSERT_EQ(length, 4410u);
        // The 1000 extra zeros lie past the end of the sound and must still be zero after
        // rendering.
        std::vector<float> out(length + 1000, 0.0f);
        VoiceState state;
        Render(sound, 1, 1, 0, out, state);
        float peak = 0, energy = 0;
        for (std::size_t i = 0; i < length; ++i) {
            peak = std::max(peak, std::fabs(out[i]));
            energy += out[i] * out[i];
        }
        EXPECT_LE(peak, 0.5f + 1e-6f);
        // A mean square of 0.01 is an RMS of 0.1, a fifth of the sound's 0.5 volume.
        EXPECT_GT(energy / static_cast<float>(length), 0.01f);  // audible, not silence
        EXPECT_TRUE(
            std::all_of(out.begin() + static_cast<long>(length), out.end(), [](float v) { return v == 0; }));
    }
}

TEST(AudioSynth, RenderingInBlocksMatchesRenderingAtOnce) {
    // The pitch slides from 300 to 150, so the wave's phase at a sample depends on the ones before
    // it, which makes a badly continued block show up.
    const SoundDefinition sound{
        .wave = Wave::Square, .frequency = 300, .endFrequency = 150, .duration = 0.2f, .loop = true};
    // One lap is 0.2 s or 8820 samples, so 20000 samples hold two full laps and part of a third.
    std::vector<float> whole(20000, 0.0f), blocks(20000, 0.0f);
    VoiceState a, b;
    Render(sound, 0.8f, 1, 0, whole, a);
    // The same VoiceState goes through all the blocks while the start sample moves on. 20000 is 27
    // blocks of 735 and a last one of 155, which is why the length is clamped.
    for (std::size_t at = 0; at < blocks.size(); at += 735)
        Render(sound, 0.8f, 1, at,
               std::span<float>(blocks).subspan(at, std::min<std::size_t>(735, blocks.size() - at)), b);
    EXPECT_EQ(whole, blocks);
    EXPECT_NE(whole[LengthInSamples(sound) + 500], 0.0f);  // the loop goes on past one lap
}

TEST_F(AudioTest, TheOutputOpensOnTheGivenDriverOrStaysSilentWithAWarning) {
    struct Case {
        const char* driver;
        bool opens;
    };
    const Case cases[] = {{"dummy", true}, {"no-such-driver", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // SDL takes the driver's name from the environment when audio starts, so it is set before
        // the output opens.
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        // A new capture for each case keeps one driver's warning from being counted for the other.
        LogCapture log;
        EXPECT_EQ(OpenOutput(), c.opens);
        EXPECT_EQ(OutputOpen(), c.opens);
        EXPECT_EQ(log.Contains(LogLevel::Warning, "Audio is off: "), !c.opens);
        Play("CoinCollected");
        runtime().StepFrames(3);
        EXPECT_EQ(History().back(), (Record{Kind::Play, "CoinCollected"}));
        EXPECT_TRUE(OpenOutput() == c.opens);  // a second open changes nothing
        // In the failing case nothing was opened, so closing must also work with no output.
        CloseOutput();
        EXPECT_FALSE(OutputOpen());
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // missing driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace Engine::Audio
