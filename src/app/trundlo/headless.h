#pragma once
// A run with no window: fixed frames back to back, so the same seed plays the same run.
#include <string>

#include "flow/replay_format.h"
#include "trundlo/options.h"

namespace Calvora::App {

struct RunSummary;

// Plays until --max-frames or the end of the run, or plays `replay` again when given; prints the
// summary line when asked. Returns the process exit code.
int RunHeadless(const Options& options, const Trundlo::Replay::Recording* replay = nullptr);

}  // namespace Calvora::App
