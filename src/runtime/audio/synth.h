#pragma once
// The small synthesiser behind the sound groups: one voice per sound, a tone with a linear pitch
// sweep and an optional arpeggio, or an engine, roar, whine or wing-beat loop, with a short fade in
// and out, rendered as mono float samples.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/audio.h"

namespace Engine::Audio {

inline constexpr int kSampleRate = 44100;

// Where a voice's oscillators are, so rendering can resume in the next block without a click.
struct VoiceState {
    float phase = 0;          // 0..1 through the current wave cycle
    float pulse = 0;          // 0..1 through the current firing or wing beat
    float bodyPhase = 0;      // 0..1 through the cycle of a second tone
    float sinceBeat = 1;      // seconds since the last firing
    float lowPass = 0;        // a one-pole filter's memory
    float lowPass2 = 0;       // a second pole
    std::uint32_t noise = 1;  // xorshift state
    float held = 0;           // the noise value held for the current cycle
};

// Samples in one play (one lap of a looping sound).
std::uint64_t LengthInSamples(const SoundDefinition& sound);

// Adds the sound's samples [start, start + out.size()) times gain into out, every frequency times
// pitch. A one-shot adds nothing past its end; a looping sound repeats.
void Render(const SoundDefinition& sound, float gain, float pitch, std::uint64_t start, std::span<float> out,
            VoiceState& state);

// A sound for a group nobody defined: chosen from the name, so a group always sounds the same.
SoundDefinition DeriveDefinition(std::string_view group);

float NextNoise(std::uint32_t& state);

}  // namespace Engine::Audio
