// Tones, noise bursts and the continuous engine and wing voices.
#include "runtime/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr float kAttackSeconds = 0.005f;  // a hard start clicks
constexpr float kReleaseShare = 0.3f;     // the last part of a one-shot fades out

// The lower of fade-in and fade-out wins, so a very short sound may not reach full level. With a
// duration of 0.1 s the fade-out takes the last 0.03 s, and at t = 0.085 it stands at one half. A
// loop gets no fade-out.
float Envelope(const SoundDefinition& sound, float t) {
    const float attack = std::min(1.0f, t / kAttackSeconds);
    if (sound.loop) return attack;
    const float release = sound.duration * kReleaseShare;
    const float left = sound.duration - t;
    return release > 0 ? std::min(attack, std::clamp(left / release, 0.0f, 1.0f)) : attack;
}

float Wrap(float phase) {
    return phase >= 1 ? phase - std::floor(phase) : phase;
}

// One-pole low-pass coefficient for a cutoff in Hz.
float PoleFor(float cutoff) {
    // The exponential form stays between 0 and 1 even for a cutoff above the sample rate, so the
    // filters that use it stay stable. A cutoff of 1000 Hz gives about 0.13.
    return 1.0f - std::exp(-kTwoPi * std::max(1.0f, cutoff) / kSampleRate);
}

// A thump per firing: a decaying body tone with a little noise, the sound of one stroke.
float PutterSample(const SoundDefinition& sound, float frequency, float pitch, VoiceState& s) {
    const float rate = std::max(1.0f, sound.rate * pitch);
    s.pulse += rate / kSampleRate;
    if (s.pulse >= 1) {
        // Only the whole part is dropped; the fraction carries over, so the firing rate stays
        // exact on average. The body tone restarts from zero so that strokes begin alike.
        s.pulse -= std::floor(s.pulse);
        s.sinceBeat = 0;
        s.bodyPhase = 0;
    }
    // Scaling by the rate lets a stroke fade to e^-6, about 0.25 percent, by the next firing at
    // any speed, so fast firings do not blur together.
    const float decay = std::exp(-s.sinceBeat * rate * 6.0f);
    const float body = std::sin(kTwoPi * s.bodyPhase) + 0.35f * std::sin(2 * kTwoPi * s.bodyPhase);
    s.lowPass += PoleFor(frequency * 4) * (NextNoise(s.noise) - s.lowPass);
    s.bodyPhase = Wrap(s.bodyPhase + frequency / kSampleRate);
    s.sinceBeat += 1.0f / kSampleRate;
    return decay * (0.75f * body + 0.5f * s.lowPass);
}

// Noise goes through two low-pass stages in a row for a steeper cut; the factor 3 makes up for
// lost level and the clamp bounds it. The sine beneath runs at 0.08 of the frequency, 40 Hz for
// 500 Hz. The shares 0.7 and 0.3 keep the sum within -1 to 1.
float RoarSample(float frequency, VoiceState& s) {
    const float pole = PoleFor(frequency);
    s.lowPass += pole * (NextNoise(s.noise) - s.lowPass);
    s.lowPass2 += pole * (s.lowPass - s.lowPass2);
    const float sub = std::sin(kTwoPi * s.bodyPhase);
    s.bodyPhase = Wrap(s.bodyPhase + frequency * 0.08f / kSampleRate);
    return std::clamp(3.0f * s.lowPass2, -1.0f, 1.0f) * 0.7f + 0.3f * sub;
}

float WhineSample(float frequency, VoiceState& s) {
    const float tone = 0.6f * std::sin(kTwoPi * s.phase) + 0.25f * std::sin(kTwoPi * s.bodyPhase);
    s.phase = Wrap(s.phase + frequency / kSampleRate);
    s.bodyPhase = Wrap(s.bodyPhase + frequency * 1.5f / kSampleRate);
    const float noise = NextNoise(s.noise);
    s.lowPass += PoleFor(frequency * 3) * (noise - s.lowPass);
    // Taking the low-passed noise away from the noise leaves its high part, a hiss above the two
    // tones.
    return tone + 0.3f * (noise - s.lowPass);
}

// A beat is a soft swell of coloured noise over its first half: the downstroke of a wing.
float FlapSample(const SoundDefinition& sound, float frequency, float pitch, VoiceState& s) {
    const float rate = std::max(0.5f, sound.rate * pitch);
    s.pulse = Wrap(s.pulse + rate / kSampleRate);
    // The sine rises and falls once while the pulse goes from 0 to 0.5. Squaring it below flattens
    // both ends, so a beat starts and stops without a corner. The filter runs on through the
    // silent half.
    const float swell = s.pulse < 0.5f ? std::sin(kTwoPi * s.pulse) : 0.0f;
    s.lowPass += PoleFor(frequency) * (NextNoise(s.noise) - s.lowPass);
    return std::clamp(2.5f * s.lowPass, -1.0f, 1.0f) * swell * swell;
}
}  // namespace

// The state must not be zero: xorshift would stay at zero and return -1 for good. Results lie
// between -1 and 1.
float NextNoise(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
}

std::uint64_t LengthInSamples(const SoundDefinition& sound) {
    return static_cast<std::uint64_t>(std::max(0.0f, sound.duration) * kSampleRate);
}

// The caller passes the same state each time and moves `start` on by the samples already rendered,
// since the sweep and envelope follow `start` while the oscillators follow the state.
void Render(const SoundDefinition& sound, float gain, float pitch, std::uint64_t start, std::span<float> out,
            VoiceState& state) {
    const std::uint64_t length = LengthInSamples(sound);
    if (length == 0) return;
    const float volume = std::clamp(sound.volume, 0.0f, 1.0f) * std::max(0.0f, gain);
    pitch = std::max(0.01f, pitch);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t n = start + i;
        if (n >= length) {
            if (!sound.loop) return;
            n %= length;
        }
        const float t = static_cast<float>(n) / kSampleRate;
        const float along = static_cast<float>(n) / static_cast<float>(length);
        float frequency = sound.frequency + (sound.endFrequency - sound.frequency) * along;
        if (sound.noteCount > 0) {
            const std::size_t count = std::min<std::size_t>(sound.noteCount, sound.notes.size());
            // With 4 notes, 0.6 of the way along picks index 2. The min guards against `along`
            // rounding up to 1, which would index one past the last note.
            const std::size_t note =
                std::min(count - 1, static_cast<std::size_t>(along * static_cast<float>(count)));
            frequency *= std::exp2(static_cast<float>(sound.notes[note]) / 12.0f);
        }
        frequency = std::max(1.0f, frequency * pitch);
        float value = 0;
        switch (sound.wave) {
            case Wave::Sine:
                value = std::sin(kTwoPi * state.phase);
                break;
            case Wave::Square:
                value = state.phase < 0.5f ? 1.0f : -1.0f;
                break;
            case Wave::Triangle:
                value = 4 * std::fabs(state.phase - 0.5f) - 1;
                break;
            case Wave::Noise:
                value = state.held;
                break;
            case Wave::Putter:
                value = PutterSample(sound, frequency, pitch, state);
                break;
            case Wave::Roar:
                value = RoarSample(frequency, state);
                break;
            case Wave::Whine:
                value = WhineSample(frequency, state);
                break;
            case Wave::Flaps:
                value = FlapSample(sound, frequency, pitch, state);
                break;
        }
        out[i] += value * volume * Envelope(sound, t);
        // Relies on the enum order: the plain waves must be declared no later than Noise and the
        // others after it. Those advance their own phases, and WhineSample uses this same one, so
        // stepping it here too would double its pitch.
        if (sound.wave <= Wave::Noise) {
            state.phase += frequency / kSampleRate;
            if (state.phase >= 1) {
                state.phase -= std::floor(state.phase);
                // Noise holds one value per cycle, so its frequency colours it (low rumble, high hiss).
                if (sound.wave == Wave::Noise) state.held = NextNoise(state.noise);
            }
        }
    }
}

SoundDefinition DeriveDefinition(std::string_view group) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : group) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // Each pick changes h for the next, so altering the order or the ranges of the picks changes
    // the sounds that existing names get.
    auto pick = [&h](std::uint32_t range) {
        const std::uint32_t v = h % range;
        h = h / range + (h << 7);
        return v;
    };
    constexpr Wave kWaves[] = {Wave::Square, Wave::Triangle, Wave::Sine, Wave::Noise};
    SoundDefinition s;
    s.wave = kWaves[pick(4)];
    s.frequency = s.wave == Wave::Noise ? 800.0f + 200.0f * static_cast<float>(pick(20))
                                        : 220.0f + 30.0f * static_cast<float>(pick(23));
    s.endFrequency = s.frequency * (0.5f + 0.1f * static_cast<float>(pick(11)));
    s.duration = 0.08f + 0.02f * static_cast<float>(pick(12));
    s.volume = 0.35f;
    return s;
}

}  // namespace Engine::Audio
