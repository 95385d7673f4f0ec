#pragma once
// The game in a window: real frames paced to 60 Hz, mouse, touch and keys.
#include "flow/replay_format.h"
#include "trundlo/options.h"

namespace Calvora::App {

// Plays, or plays `replay` again when given. Returns the process exit code; 1 when no window could
// be opened.
int RunDesktop(const Options& options, const Trundlo::Replay::Recording* replay = nullptr);

}  // namespace Calvora::App
