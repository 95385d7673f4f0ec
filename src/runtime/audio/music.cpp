// Scores from text, and their rendering.
#include "runtime/audio/music.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "runtime/audio/synth.h"

namespace Engine::Audio {

namespace {
constexpr float kTwoPi = 6.28318531f;

// Words are split on whitespace, one per step. An unknown word is counted but takes no step, so
// what follows it plays one step early: "C4 X9 E4" gives two steps, not three. `problems` is added
// to, not reset, so ParseScore gets one total over its lines.
ScoreLine ParseLine(const std::string& text, int& problems) {
    ScoreLine line;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token == ".") {
            line.steps.push_back(ScoreLine::kHold);
        } else if (token == "-") {
            line.steps.push_back(ScoreLine::kRest);
        } else if (const float f = NoteFrequency(token); f > 0) {
            line.steps.push_back(f);
        } else {
            ++problems;
        }
    }
    return line;
}

// The value a line holds at a step: a new frequency, hold or rest.
float StepOf(const ScoreLine& line, std::int64_t step) {
    if (line.steps.empty()) return ScoreLine::kRest;
    // Each line loops on its own length: a lead of 16 steps and a bass of 12 start together again
    // after 48. The empty check above also keeps this modulo from dividing by zero.
    return line.steps[static_cast<std::size_t>(step % static_cast<std::int64_t>(line.steps.size()))];
}

// A hold is 0 and matches neither branch, so the note and its envelope run on. A new note restarts
// the envelope but keeps the phase, so the wave carries on from where it stood. A rest zeroes the
// frequency, on which the line voices return silence.
void Advance(LineVoice& voice, float value) {
    if (value > 0) {
        voice.frequency = value;
        voice.sinceStart = 0;
    } else if (value < 0) {
        voice.frequency = 0;
    }
}

float Lead(LineVoice& v) {
    if (v.frequency <= 0) return 0;
    // A quarter of the cycle at 1 and the rest at -0.33 average out near zero, so the pulse adds
    // almost no constant offset.
    const float pulse = v.phase < 0.25f ? 1.0f : -0.33f;  // a narrow pulse: reedy, not harsh
    const float env = std::min(1.0f, v.sinceStart * 200) * (0.55f + 0.45f * std::exp(-v.sinceStart * 6));
    v.phase += v.frequency / kSampleRate;
    v.phase -= std::floor(v.phase);
    v.sinceStart += 1.0f / kSampleRate;
    return 0.35f * pulse * env;
}

float Bass(LineVoice& v) {
    if (v.frequency <= 0) return 0;
    const float tri = 4 * std::fabs(v.phase - 0.5f) - 1;
    const float env = std::min(1.0f, v.sinceStart * 300) * (0.6f + 0.4f * std::exp(-v.sinceStart * 8));
    v.phase += v.frequency / kSampleRate;
    v.phase -= std::floor(v.phase);
    v.sinceStart += 1.0f / kSampleRate;
    return 0.55f * tri * env;
}

float Pad(LineVoice& v) {
    if (v.frequency <= 0) return 0;
    const float env = std::min(1.0f, v.sinceStart * 4);
    const float s = std::sin(kTwoPi * v.phase) + 0.3f * std::sin(2 * kTwoPi * v.phase);
    v.phase += v.frequency / kSampleRate;
    v.phase -= std::floor(v.phase);
    v.sinceStart += 1.0f / kSampleRate;
    return 0.2f * s * env;
}

float Drums(ScorePlayer& p) {
    float value = 0;
    // The pitch falls from 160 Hz towards 50 Hz as the level decays; by 0.3 s the level is near
    // 1.5 percent, so stopping there makes no audible cut.
    if (p.sinceKick < 0.3f) {
        const float f = 50 + 110 * std::exp(-p.sinceKick * 30);
        value += 0.6f * std::sin(kTwoPi * p.kickPhase) * std::exp(-p.sinceKick * 14);
        p.kickPhase += f / kSampleRate;
        p.kickPhase -= std::floor(p.kickPhase);
    }
    const float n = NextNoise(p.noise);
    if (p.sinceSnare < 0.25f) value += 0.3f * n * std::exp(-p.sinceSnare * 22);
    if (p.sinceHat < 0.06f) value += 0.12f * n * std::exp(-p.sinceHat * 90);
    const float dt = 1.0f / kSampleRate;
    p.sinceKick += dt;
    p.sinceSnare += dt;
    p.sinceHat += dt;
    return value;
}
}  // namespace

float NoteFrequency(std::string_view note) {
    static constexpr int kOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2) return -1;
    const char letter = note[0];
    if (letter < 'A' || letter > 'G') return -1;
    int semitone = kOffsets[letter - 'A'];
    std::size_t at = 1;
    if (note[at] == '#') {
        ++semitone;
        ++at;
    } else if (note[at] == 'b') {
        --semitone;
        ++at;
    }
    // The length is tested first, so "C#", which ends after its accidental, is rejected before
    // note[at] is read.
    if (at + 1 != note.size() || note[at] < '0' || note[at] > '8') return -1;
    const int octave = note[at] - '0';
    // "A4" gives 12 * 5 + 9 = 69 and so 440 Hz. "Cb4" gives 59, the same as "B3".
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0f * std::exp2(static_cast<float>(midi - 69) / 12.0f);
}

Score ParseScore(const std::string& name, const MusicTrack& track, int& problems) {
    Score score;
    score.name = name;
    const float tempo = std::clamp(track.tempo, 30.0f, 300.0f);
    if (tempo != track.tempo) ++problems;
    // A tempo of 120 gives 5512.5 samples per step. The fraction is kept, and the clamp on the
    // tempo keeps an ordinary number here finite and above zero.
    score.samplesPerStep = kSampleRate * 60.0 / tempo / 4.0;
    score.volume = std::clamp(track.volume, 0.0f, 1.0f);
    score.lead = ParseLine(track.lead, problems);
    score.bass = ParseLine(track.bass, problems);
    score.pad = ParseLine(track.pad, problems);
    for (char c : track.drums) {
        if (c == 'k' || c == 's' || c == 'h' || c == '.')
            score.drums.push_back(c);
        else if (c != ' ')
            ++problems;
    }
    return score;
}

void RenderScore(const Score& score, float gain, ScorePlayer& p, std::span<float> out) {
    const float volume = score.volume * gain;
    for (float& sample : out) {
        // Dividing the running position, rather than counting down whole samples, keeps rounding
        // from piling up: at 5512.5 samples per step, step 1 starts at sample 5513 and step 2 at
        // 11025. The player holds the position, so a step may span several calls, and lastStep
        // starts at -1 so that step 0 fires too.
        const auto step = static_cast<std::int64_t>(static_cast<double>(p.position) / score.samplesPerStep);
        if (step != p.lastStep) {
            p.lastStep = step;
            Advance(p.lead, StepOf(score.lead, step));
            Advance(p.bass, StepOf(score.bass, step));
            Advance(p.pad, StepOf(score.pad, step));
            if (!score.drums.empty()) {
                switch (score.drums[static_cast<std::size_t>(
                    step % static_cast<std::int64_t>(score.drums.size()))]) {
                    case 'k':
                        p.sinceKick = 0;
                        p.kickPhase = 0;
                        break;
                    case 's':
                        p.sinceSnare = 0;
                        break;
                    case 'h':
                        p.sinceHat = 0;
                        break;
                    default:
                        break;
                }
            }
        }
        sample += volume * (Lead(p.lead) + Bass(p.bass) + Pad(p.pad) + Drums(p));
        ++p.position;
    }
}

}  // namespace Engine::Audio
