// Tone and noise bursts for the sound groups.
#include "runtime/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr float kAttackSeconds = 0.005f;  // a hard start clicks
constexpr float kReleaseShare = 0.3f;     // the last part of a one-shot fades out

float NextNoise(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
}

float Envelope(const SoundDefinition& sound, float t) {
    const float attack = std::min(1.0f, t / kAttackSeconds);
    if (sound.loop) return attack;
    const float release = sound.duration * kReleaseShare;
    const float left = sound.duration - t;
    return release > 0 ? std::min(attack, std::clamp(left / release, 0.0f, 1.0f)) : attack;
}
}  // namespace

std::uint64_t LengthInSamples(const SoundDefinition& sound) {
    return static_cast<std::uint64_t>(std::max(0.0f, sound.duration) * kSampleRate);
}

void Render(const SoundDefinition& sound, float gain, std::uint64_t start, std::span<float> out,
            VoiceState& state) {
    const std::uint64_t length = LengthInSamples(sound);
    if (length == 0) return;
    const float volume = std::clamp(sound.volume, 0.0f, 1.0f) * std::max(0.0f, gain);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t n = start + i;
        if (n >= length) {
            if (!sound.loop) return;
            n %= length;
        }
        const float t = static_cast<float>(n) / kSampleRate;
        const float along = static_cast<float>(n) / static_cast<float>(length);
        const float frequency =
            std::max(1.0f, sound.frequency + (sound.endFrequency - sound.frequency) * along);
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
        }
        out[i] += value * volume * Envelope(sound, t);
        state.phase += frequency / kSampleRate;
        if (state.phase >= 1) {
            state.phase -= std::floor(state.phase);
            // Noise holds one value per cycle, so its frequency colours it (low rumble, high hiss).
            if (sound.wave == Wave::Noise) state.held = NextNoise(state.noise);
        }
    }
}

SoundDefinition DeriveDefinition(std::string_view group) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : group) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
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
