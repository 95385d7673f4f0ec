// The shipped sounds together, as the output hears them at the default settings and at full
// volume: nothing clips, the cues stand out over the engine and the music, none drowns the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "runtime/audio/mixer.h"
#include "scenes/sound_bank.h"
#include "screens/settings.h"
#include "screens/soundtrack.h"
#include "support/audio_measure.h"
#include "support/engine_fixture.h"

namespace {

using Calvora::Scenes::SoundGroups;
using TestSupport::Peak;
using TestSupport::Rms;

// Tests pull samples from an offline output through Listen and judge them by peak and RMS. The
// sounds are defined and the output opened before each test body, and closed again after it.
class SoundBankTest : public TestSupport::EngineTest {
protected:
    // The mixer and the settings are reached through free functions, so what an earlier test left
    // playing, ducked or overridden is reset here before the output opens.
    SoundBankTest() {
        Calvora::Scenes::DefineSounds();
        Engine::Audio::StopEverything();
        Engine::Audio::SetMusicDucked(false);
        Calvora::Trundlo::OverrideSettings({});  // the defaults
        // An ASSERT cannot be used in a constructor, so a failed opening is only recorded here.
        EXPECT_TRUE(Engine::Audio::OpenOfflineOutput());
    }
    ~SoundBankTest() override {
        Engine::Audio::CloseOutput();
        Engine::Audio::StopEverything();
    }
    static std::vector<float> Listen(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * Engine::Audio::kSampleRate));
        Engine::Audio::RenderOutput(out);
        return out;
    }
    static bool IsLoop(std::string_view group) { return Engine::Audio::Definition(group).loop; }
    // A group's level alone, over its length (a loop: over a second).
    static float LevelOf(std::string_view group) {
        // Stopping first leaves the group as the only thing started when the measurement begins.
        Engine::Audio::StopEverything();
        // These 0.05 s are thrown away, so anything the output still held after the stop stays out
        // of the level.
        Listen(0.05);
        Engine::Audio::Play(group);
        // A one-shot is measured over its own duration only, since silence after its end would
        // pull the RMS down.
        const double seconds = IsLoop(group) ? 1.0 : Engine::Audio::Definition(group).duration;
        const float level = Rms(Listen(seconds));
        Engine::Audio::StopEverything();
        return level;
    }
};

TEST_F(SoundBankTest, EveryGroupAndTheMusicAtOnceStayBelowFullScale) {
    // The default pass has to come first: the override made for full volume is not undone inside
    // the loop.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full volume" : "default settings");
        if (full) Calvora::Trundlo::OverrideSettings({.musicVolume = 100, .effectsVolume = 100});
        Engine::Audio::PlayMusic(Calvora::Trundlo::kPlayMusic);
        Listen(2);
        for (std::string_view group : SoundGroups()) {
            Engine::Audio::SetPitch(group, 2.2f);  // the engines at their fastest
            Engine::Audio::Play(group);
        }
        const std::vector<float> out = Listen(1);
        EXPECT_LT(Peak(out), 1.0f);
        EXPECT_GT(Rms(out), 0.05f);
        Engine::Audio::StopEverything();
        // Pitch is set per group, so it is put back to 1 before the next pass or test plays the
        // same groups.
        for (std::string_view group : SoundGroups()) Engine::Audio::SetPitch(group, 1);
    }
}

TEST_F(SoundBankTest, CuesStandOutAndNoneDrownsTheOthers) {
    std::vector<float> cues, loops;
    for (std::string_view group : SoundGroups()) {
        SCOPED_TRACE(std::string(group));
        const float level = LevelOf(group);
        EXPECT_GT(level, 0.01f) << "heard";
        (IsLoop(group) ? loops : cues).push_back(level);
    }
    // On an empty list minmax_element returns the end, which must not be dereferenced below.
    ASSERT_FALSE(cues.empty());
    ASSERT_FALSE(loops.empty());
    const auto [quietCue, loudCue] = std::minmax_element(cues.begin(), cues.end());
    // A ratio of 4 in amplitude is 20 * log10(4), about 12 dB: with the quietest cue at 0.05, the
    // loudest must stay under 0.2.
    EXPECT_LT(*loudCue / *quietCue, 4.0f) << "within 12 dB of each other";
    const float loudestLoop = *std::max_element(loops.begin(), loops.end());
    EXPECT_LT(loudestLoop, *loudCue) << "an engine never drowns every cue";

    for (std::string_view track : {Calvora::Trundlo::kMenuMusic, Calvora::Trundlo::kPlayMusic}) {
        SCOPED_TRACE(std::string(track));
        Engine::Audio::StopEverything();
        Engine::Audio::PlayMusic(track);
        // The first two seconds are discarded, so the start of the track does not count in its
        // level.
        Listen(2);
        const float music = Rms(Listen(4));
        EXPECT_GT(music, 0.01f);
        EXPECT_LT(music, *quietCue) << "the music sits under every cue";
    }
}

}  // namespace
