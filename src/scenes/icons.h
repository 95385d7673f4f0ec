#pragma once
// Small pictures drawn from flat shapes inside a UI image's rect, so they scale with it: the
// result's distance, score and best, the finish flag of a game over and the heart of the saved
// life. The image itself draws nothing; its parts are its children, shown and hidden with it.
#include "platform/ui.h"

namespace Calvora::Scenes {

enum class Icon { Distance, Score, Best, FinishFlag, Heart };

void DrawIcon(Engine::UI::Image& image, Icon icon);

}  // namespace Calvora::Scenes
