#pragma once
// The content of the "HowToPlay" popup: a page viewer over the pages of the game data, with
// previous and next buttons and a dot per page.
#include <string>
#include <vector>

#include "platform/math.h"

namespace Calvora::Scenes {

// A picture on a page: one of the auto's looks, or a sprite, centred `at` reference pixels from
// the middle of the page's picture area, `scale` reference pixels per world unit of its size.
struct PageArt {
    std::string look;
    std::string sprite;
    Engine::Vector2 at;
    float scale = 80;
};

struct HowToPlayPage {
    std::string sprite;
    std::string text;
    std::vector<PageArt> art;
};

// Every "HowToPlay" popup made from now on holds a viewer of these pages.
void RegisterHowToPlay(std::vector<HowToPlayPage> pages);

}  // namespace Calvora::Scenes
