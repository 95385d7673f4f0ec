// The mix as the output hears it, rendered into buffers with no device: pitch, volumes, mute,
// music crossfades and ducking, the limiter, and an output that goes away while playing.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/log.h"
#include "runtime/audio/mixer.h"
#include "support/audio_measure.h"
#include "support/engine_fixture.h"

namespace Engine::Audio {
namespace {

using TestSupport::DominantFrequency;
using TestSupport::Peak;
using TestSupport::Rms;

// A note held for that many sixteenths, so a level measured over it does not dip at a new note.
std::string Held(const char* note, int steps) {
    std::string line = note;
    // Starts at 1 because the note itself fills the first step: Held("A3", 4) gives "A3 . . .",
    // and a count of 1 or less gives the bare note.
    for (int i = 1; i < steps; ++i) line += " .";
    return line;
}

// Only the pad is filled in, so a level or frequency measured over the track comes from that one
// voice.
MusicTrack PadTrack(std::string pad) {
    MusicTrack t;
    t.tempo = 120;
    t.pad = std::move(pad);
    t.volume = 0.8f;
    return t;
}

// The mixer's settings are reached through free functions and outlive a test, so they are reset on
// the way in and again on the way out, even when an ASSERT ends the body early.
class MixTest : public TestSupport::EngineTest {
protected:
    MixTest() {
        StopEverything();
        ClearHistory();
        SetMuted(false);
        SetMusicVolume(1);
        SetEffectsVolume(1);
        SetMusicDucked(false);
        // A constructor can't use ASSERT, so a failed opening is recorded here and the test body
        // still runs.
        EXPECT_TRUE(OpenOfflineOutput());
    }
    ~MixTest() override {
        CloseOutput();
        StopEverything();
        SetMuted(false);
        SetMusicVolume(1);
        SetEffectsVolume(1);
        SetMusicDucked(false);
    }
    // Time here is the number of samples rendered, not the clock. Each call continues where the
    // last one ended, so a call whose result is dropped just moves the mix forward past a fade or
    // a glide.
    static std::vector<float> Listen(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * kSampleRate));
        RenderOutput(out);
        return out;
    }
};

TEST_F(MixTest, APutterFiresFasterAsItsPitchRises) {
    DefineGroup(
        "TestPutter",
        {.wave = Wave::Putter, .frequency = 70, .duration = 1, .volume = 0.5f, .loop = true, .rate = 20});
    Play("TestPutter");
    const GroupId putter = Resolve("TestPutter");
    // Set by name or by the id looked up once, alike.
    const struct {
        float pitch;
        bool byId;
    } steps[] = {{0.6f, false}, {1.0f, true}, {1.5f, false}, {2.0f, true}};
    // Each reading must beat the one before, so the steps above have to stay in rising order.
    float previous = 0;
    for (const auto& [pitch, byId] : steps) {
        SCOPED_TRACE(pitch);
        if (byId)
            SetPitch(putter, pitch);
        else
            SetPitch("TestPutter", pitch);
        Listen(0.3);  // the glide settles
        const float measured = DominantFrequency(Listen(0.5), 5, 150);
        // The putter's rate is what gets measured, not its 70 Hz tone: pitch 0.6 should give 12 Hz
        // within 0.36, and pitch 2 should give 40 Hz within 1.2.
        EXPECT_NEAR(measured, 20 * pitch, 20 * pitch * 0.03f);
        EXPECT_GT(measured, previous);
        previous = measured;
    }
}

TEST_F(MixTest, PlayPitchScalesATonesFrequency) {
    DefineGroup(
        "TestTone",
        {.wave = Wave::Sine, .frequency = 500, .endFrequency = 500, .duration = 0.5f, .volume = 0.5f});
    for (float pitch : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(pitch);
        Play("TestTone", 1, pitch);
        const std::vector<float> out = Listen(0.2);
        EXPECT_NEAR(DominantFrequency(out, 200, 2000), 500 * pitch, 500 * pitch * 0.02f);
        // Only 0.2 of the tone's 0.5 seconds has been heard; left playing, it would mix into the
        // next pitch's measurement.
        StopAll("TestTone");
    }
}

TEST_F(MixTest, MuteAndTheVolumesActOnTheNextBuffer) {
    DefineGroup("TestHum", {.wave = Wave::Sine,
                            .frequency = 300,
                            .endFrequency = 300,
                            .duration = 1,
                            .volume = 0.5f,
                            .loop = true});
    DefineMusic("TestSong", PadTrack(Held("A3", 256)));
    Play("TestHum");
    Listen(0.1);
    const float full = Rms(Listen(0.1));
    // The checks below are relative to this level, and silence would satisfy them all. A sine of
    // amplitude 0.5 has an RMS near 0.35, so 0.2 proves the hum is sounding.
    ASSERT_GT(full, 0.2f);

    SetMuted(true);
    EXPECT_EQ(Peak(Listen(0.05)), 0.0f) << "muted from the very next buffer";
    SetMuted(false);
    // Nothing plays the hum again, so its return at the old level shows that muting silences a
    // sound without ending it.
    EXPECT_NEAR(Rms(Listen(0.1)), full, full * 0.02f);

    SetEffectsVolume(0.5f);
    EXPECT_NEAR(Rms(Listen(0.1)), full * 0.5f, full * 0.02f);
    SetEffectsVolume(0);
    EXPECT_EQ(Peak(Listen(0.05)), 0.0f);
    // The effects volume stays at 0 from here on, so the music heard below also shows that this
    // volume doesn't reach music.
    StopAll("TestHum");

    PlayMusic("TestSong");
    Listen(kCrossfadeSeconds + 0.2);  // faded in
    const float music = Rms(Listen(0.5));
    ASSERT_GT(music, 0.02f);
    SetMusicVolume(0.25f);
    EXPECT_NEAR(Rms(Listen(0.5)), music * 0.25f, music * 0.03f);
    SetMusicVolume(0);
    EXPECT_EQ(Peak(Listen(0.05)), 0.0f);
}

TEST_F(MixTest, MusicCrossfadesBetweenTracksAndDucks) {
    // A2 is 110 Hz and A5 is 880 Hz, so the dominant frequency tells which track is heard.
    DefineMusic("Low", PadTrack(Held("A2", 256)));
    DefineMusic("High", PadTrack(Held("A5", 256)));
    PlayMusic("Low");
    Listen(kCrossfadeSeconds + 0.1);
    EXPECT_NEAR(DominantFrequency(Listen(0.3), 60, 1200), 110, 3);
    PlayMusic("High");
    // The new name is reported at once, before any of the crossfade has been rendered.
    EXPECT_EQ(CurrentMusic(), "High");
    Listen(kCrossfadeSeconds * 0.5);
    const std::vector<float> middle = Listen(0.2);
    EXPECT_GT(Rms(middle), 0.01f) << "no gap in the crossfade";
    Listen(kCrossfadeSeconds * 0.5 + 0.1);
    // Taken once the fade is over, as the unducked reference for both ducking checks.
    const float level = Rms(Listen(0.3));
    EXPECT_NEAR(DominantFrequency(Listen(0.3), 60, 1200), 880, 20);

    SetMusicDucked(true);
    Listen(0.4);
    EXPECT_NEAR(Rms(Listen(0.3)), level * kDuckedShare, level * 0.05f);
    SetMusicDucked(false);
    Listen(0.4);
    EXPECT_NEAR(Rms(Listen(0.3)), level, level * 0.05f);

    PlayMusic("");
    Listen(kCrossfadeSeconds + 0.1);
    EXPECT_EQ(Peak(Listen(0.1)), 0.0f);
    PlayMusic("NeverDefined");
    EXPECT_EQ(CurrentMusic(), "");
}

TEST_F(MixTest, TheLimiterKeepsAPileOfLoudSoundsBelowFullScale) {
    DefineGroup("Loud", {.wave = Wave::Square,
                         .frequency = 200,
                         .endFrequency = 200,
                         .duration = 1,
                         .volume = 1,
                         .loop = false});
    // Pitches run from 1.00 to 1.11, so the squares lie between 200 and 222 Hz and drift in and
    // out of step instead of keeping one fixed sum.
    for (int i = 0; i < 12; ++i) Play("Loud", 1, 1 + 0.01f * static_cast<float>(i));
    const std::vector<float> out = Listen(0.5);
    EXPECT_LE(Peak(out), kLimiterCeiling + 1e-6f);
    EXPECT_GT(Rms(out), 0.3f) << "limited, not silenced";
}

TEST_F(MixTest, ALoopPlayedAgainStaysOneSound) {
    DefineGroup("TestLoop", {.wave = Wave::Sine,
                             .frequency = 300,
                             .endFrequency = 300,
                             .duration = 1,
                             .volume = 0.3f,
                             .loop = true});
    Play("TestLoop");
    Listen(0.1);
    const float once = Rms(Listen(0.2));
    Play("TestLoop");
    // A second voice would add to the level; at volume 0.3 even two in step peak at 0.6, leaving
    // room for the rise to show.
    EXPECT_NEAR(Rms(Listen(0.2)), once, once * 0.02f);
    StopAll("TestLoop");
    EXPECT_FALSE(IsPlaying("TestLoop"));
}

TEST_F(MixTest, AMalformedTrackKeepsWhatItUnderstandsAndSaysSo) {
    LogCapture log;
    MusicTrack sloppy;
    sloppy.lead = "A4 . H9 - C#5";
    sloppy.drums = "k.x.s";
    DefineMusic("Sloppy", sloppy);
    // The count covers both parts: H9 in the lead and x in the drums. It is checked before
    // playing, so the warning comes from the definition.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Music 'Sloppy': 2 notes not understood, skipped"));
    PlayMusic("Sloppy");
    Listen(kCrossfadeSeconds);
    EXPECT_GT(Rms(Listen(0.5)), 0.005f);
}

class OutputLossTest : public TestSupport::EngineTest {
protected:
    ~OutputLossTest() override {
        // The output closes before its driver settings change, and the dummy driver is put back so
        // later tests in this process don't open the disk one.
        CloseOutput();
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

// SDL's disk driver writing to a full disk reports its device gone, as an unplugged card does.
TEST_F(OutputLossTest, AnOutputThatGoesAwayLeavesTheGameRunningSilentlyWithOneWarning) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // Opening /dev/full succeeds and only writes to it fail, so the output opens normally and is
    // lost afterwards.
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    LogCapture log;
    ASSERT_TRUE(OpenOutput());
    Play("CoinCollected");
    // The device's own thread fails its writes; the game's frames notice it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (OutputOpen() && std::chrono::steady_clock::now() < giveUp) {
        runtime().Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(OutputOpen()) << "the loss is noticed";
    // Sixty more frames and another play give a repeated warning the chance to appear before the
    // count.
    runtime().StepFrames(60);
    Play("CoinCollected");
    // Plays are still recorded in the history with the output gone.
    EXPECT_EQ(History().back(), (Record{Record::Kind::Play, "CoinCollected"}));
    int warnings = 0;
    for (const auto& line : log.Lines())
        if (line.level == LogLevel::Warning && line.text.find("Audio is off") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Audio is off: the output device went away"));
}

}  // namespace
}  // namespace Engine::Audio
