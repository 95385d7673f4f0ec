#pragma once
// Soundtracks: a track's lines parsed once into steps, and a player that renders them as a lead,
// a bass, a pad and drums.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace Engine::Audio {

// One line of a score: per sixteenth, a frequency to start, or hold / rest.
struct ScoreLine {
    static constexpr float kHold = 0;
    static constexpr float kRest = -1;
    std::vector<float> steps;
};

struct Score {
    std::string name;
    double samplesPerStep = 0;
    float volume = 0.5f;
    ScoreLine lead, bass, pad;
    std::string drums;
};

// Parses a track; `problems` counts the tokens skipped.
Score ParseScore(const std::string& name, const MusicTrack& track, int& problems);

// The frequency of a note name ("A4" = 440 Hz), or a negative number when it is not one.
float NoteFrequency(std::string_view note);

struct LineVoice {
    float frequency = 0;  // 0: silent
    float sinceStart = 0;
    float phase = 0;
};

// Where a score is being played.
struct ScorePlayer {
    std::uint64_t position = 0;  // samples
    LineVoice lead, bass, pad;
    float sinceKick = 10, sinceSnare = 10, sinceHat = 10;
    float kickPhase = 0;
    std::uint32_t noise = 0x9e3779b9u;
    std::int64_t lastStep = -1;
};

// Adds the score's next out.size() samples times gain into out.
void RenderScore(const Score& score, float gain, ScorePlayer& player, std::span<float> out);

}  // namespace Engine::Audio
