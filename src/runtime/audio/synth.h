#pragma once
// The small synthesiser behind the sound groups: one waveform with a linear pitch sweep and a short
// fade in and out, rendered as mono float samples.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/audio.h"

namespace Engine::Audio {

inline constexpr int kSampleRate = 44100;

// Where a sound's oscillator is, so rendering can resume in the next block without a click.
struct VoiceState {
    float phase = 0;          // 0..1 through the current wave cycle
    std::uint32_t noise = 1;  // xorshift state
    float held = 0;           // the noise value held for the current cycle
};

// Samples in one play (one lap of a looping sound).
std::uint64_t LengthInSamples(const SoundDefinition& sound);

// Adds the sound's samples [start, start + out.size()) times gain into out. A one-shot adds
// nothing past its end; a looping sound repeats.
void Render(const SoundDefinition& sound, float gain, std::uint64_t start, std::span<float> out,
            VoiceState& state);

// A sound for a group nobody defined: chosen from the name, so a group always sounds the same.
SoundDefinition DeriveDefinition(std::string_view group);

}  // namespace Engine::Audio
