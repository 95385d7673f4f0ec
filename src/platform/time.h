#pragma once
// Fixed-step time: a frame lasts 1 / target frame rate, times the time scale.
#include <cassert>
#include <cstdint>

namespace Engine::Time {

namespace detail {
// The live runtime's frame time, kept where it can be read inline: dozens of components read it
// every frame.
inline const float* liveDeltaTime = nullptr;
}  // namespace detail

inline float DeltaTime() {
    assert(detail::liveDeltaTime && "no engine runtime");
    return *detail::liveDeltaTime;
}
float UnscaledDeltaTime();
// Sum of scaled frame times since the runtime started.
double GameTime();
double UnscaledTime();
float TimeScale();
void SetTimeScale(float scale);
std::int64_t FrameCount();

}  // namespace Engine::Time

namespace Engine::Application {

int TargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);
bool IsPlaying();
// True only for a development run (--dev).
bool IsEditor();
// The package identifier; the wallet's deep-link scheme is built from it.
const char* Identifier();
void Quit();
bool QuitRequested();

}  // namespace Engine::Application
