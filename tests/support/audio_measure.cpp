/*
 * Reduces a span of samples to one number: the largest magnitude, the root mean square, or a pitch
 * found by autocorrelation. The functions share no state. The pitch search scores all candidate
 * lags first and chooses in a second pass, because its threshold depends on the best score.
 */
#include "support/audio_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TestSupport {

float Peak(std::span<const float> samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

float Rms(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

float DominantFrequency(std::span<const float> samples, float minHz, float maxHz, int sampleRate) {
    // Lags are periods in samples: at 44100 Hz, a range of 100 to 1000 Hz gives lags 44 to 441.
    const auto shortest = static_cast<std::size_t>(static_cast<float>(sampleRate) / maxHz);
    const auto longest = static_cast<std::size_t>(static_cast<float>(sampleRate) / minHz);
    // The window compared must be longer than the longest lag. A lag of 0 is ruled out because a
    // signal matches itself there.
    if (longest * 2 >= samples.size() || shortest < 1) return 0;
    const std::size_t window = samples.size() - longest;
    std::vector<double> score(longest + 1, 0.0);
    double best = 0;
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
        double sum = 0, energy = 0;
        for (std::size_t i = 0; i < window; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i + lag];
            energy += static_cast<double>(samples[i + lag]) * samples[i + lag];
        }
        // The unshifted stretch is the same for each lag, so leaving its energy out does not
        // change the ranking.
        score[lag] = energy > 0 ? sum / std::sqrt(energy) : 0;
        best = std::max(best, score[lag]);
    }
    if (best <= 0) return 0;
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
        // The first lag near the best that is also a local peak: the period, not a multiple of it.
        const bool peak = (lag == shortest || score[lag] >= score[lag - 1]) &&
                          (lag == longest || score[lag] >= score[lag + 1]);
        if (peak && score[lag] >= 0.9 * best) {
            // A parabola through the peak and its neighbours places it between samples.
            double offset = 0;
            if (lag > shortest && lag < longest) {
                const double a = score[lag - 1], b = score[lag], c = score[lag + 1];
                const double d = a - 2 * b + c;
                // With a = 0.8, b = 1 and c = 0.9, d is -0.3 and the offset about +0.17, towards
                // the higher neighbour.
                if (d < 0) offset = 0.5 * (a - c) / d;
            }
            return static_cast<float>(sampleRate / (static_cast<double>(lag) + offset));
        }
    }
    return 0;
}

}  // namespace TestSupport
