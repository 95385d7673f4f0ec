#pragma once
// The content of the "HowToPlay" popup: a page viewer over the pages of the game data, with
// previous and next buttons and a dot per page.
#include <string>
#include <vector>

#include "platform/json_reader.h"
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

// The pages of a document's "howToPlayPages" list; a page or picture of the wrong shape is dropped
// with its problem on `file`.
std::vector<HowToPlayPage> ReadHowToPlayPages(Engine::Json::Document& file);

// Every "HowToPlay" popup made from now on holds a viewer of these pages.
void RegisterHowToPlay(std::vector<HowToPlayPage> pages);
// The pages last registered.
const std::vector<HowToPlayPage>& HowToPlayPages();

}  // namespace Calvora::Scenes
