#pragma once
// The game in a window: real frames paced to 60 Hz, mouse, touch and keys.
#include "trundlo/options.h"

namespace Calvora::App {

// Returns the process exit code; 1 when no window could be opened.
int RunDesktop(const Options& options);

}  // namespace Calvora::App
