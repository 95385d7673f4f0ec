#pragma once
// The two page viewers: one picture at a time, with previous and next buttons whose availability
// follows the page. Both restart at the first page whenever they are opened.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora::Screens {

class PageViewer : public Engine::Component {
public:
    // Settings.
    Engine::UI::Image* tutorialScreen = nullptr;
    Engine::UI::Button* previousButton = nullptr;
    Engine::UI::Button* nextButton = nullptr;
    std::vector<std::string> tutorialScreens;
    // Optional words under each picture, same index as tutorialScreens.
    Engine::UI::Text* captionText = nullptr;
    std::vector<std::string> captions;
    // Optional dots, one per page: the current page's is lit.
    std::vector<Engine::UI::Image*> pageDots;
    Engine::Color dotOn{0.12f, 0.12f, 0.12f, 1};
    Engine::Color dotOff{0.12f, 0.12f, 0.12f, 0.25f};
    // Optional pictures over each page, one object per page: only the current page's is shown.
    std::vector<Engine::GameObject*> pageArt;
    // State.
    int tutorialIndex = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Public for tests and scene bindings that page without the buttons.
    void PreviousScreen();
    void NextScreen();

private:
    void ShowPage();
    int PageCount() const { return static_cast<int>(tutorialScreens.size()); }
};

}  // namespace Calvora::Screens

class TutorialPanel : public Calvora::Screens::PageViewer {};
class HowToPlayPanel : public Calvora::Screens::PageViewer {};
