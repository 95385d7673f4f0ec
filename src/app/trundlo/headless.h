#pragma once
// A run with no window: fixed frames back to back, so the same seed plays the same run.
#include <string>

#include "trundlo/options.h"

namespace Calvora::App {

struct RunSummary;

// Plays until --max-frames or the end of the run; prints the summary line when asked. Returns the
// process exit code.
int RunHeadless(const Options& options);

}  // namespace Calvora::App
