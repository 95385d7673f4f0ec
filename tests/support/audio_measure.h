#pragma once
// Measurements of rendered sound: level, peak, and the pitch of a periodic signal.
#include <span>

namespace TestSupport {

float Peak(std::span<const float> samples);
float Rms(std::span<const float> samples);
// The repetition rate of the signal in Hz, from its autocorrelation: the shortest period in
// [1/maxHz, 1/minHz] that repeats nearly as well as the best one. 0 for silence.
float DominantFrequency(std::span<const float> samples, float minHz, float maxHz, int sampleRate = 44100);

}  // namespace TestSupport
