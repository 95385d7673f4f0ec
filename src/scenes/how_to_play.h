#pragma once
// The content of the "HowToPlay" popup: a page viewer over the pages of the game data, with
// previous and next buttons and a dot per page.
#include <string>
#include <vector>

namespace Calvora::Scenes {

struct HowToPlayPage {
    std::string sprite;
    std::string text;
};

// Every "HowToPlay" popup made from now on holds a viewer of these pages.
void RegisterHowToPlay(std::vector<HowToPlayPage> pages);

}  // namespace Calvora::Scenes
