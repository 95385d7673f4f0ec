#pragma once
// Plays a recorded run again, frame for frame, in the window or headless: the game scene from the
// recorded seed, each recorded input event at its frame, the continues and the choice to go home
// where the services gave them. No service is asked; the summary at the end is the recorded run's.
#include <filesystem>

#include "flow/replay_format.h"
#include "platform/result.h"
#include "runtime/runtime.h"
#include "trundlo/options.h"
#include "trundlo/play_chain.h"

namespace Calvora::App {

// Reads and checks a replay file: its size, its shape and version, and that it was recorded with
// this build's data. The failure says why it cannot be played.
Engine::Result<Trundlo::Replay::Recording> LoadReplay(const std::filesystem::path& file);

// With the scenes registered and nothing loaded yet. Where frames are drawn at another size than the
// recorded view (a window, screenshots), pointer positions are scaled to it. Prints the summary when
// asked; returns the process exit code.
int PlayReplay(const Trundlo::Replay::Recording& recording, const Options& options, Engine::Runtime& runtime,
               FrameDriver& frames);

}  // namespace Calvora::App
