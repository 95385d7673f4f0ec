/*
 * Steps through a list of pictures, keeping tutorialIndex and the two buttons in line with each
 * other. OnEnable goes back to page 0 and adds the listeners that OnDisable removes. NextScreen
 * and PreviousScreen move the index by one, set the buttons for the new page and call ShowPage,
 * which redraws from the index alone.
 */
#include "screens/page_viewer.h"

namespace Calvora::Screens {

namespace {
void SetInteractable(Engine::UI::Button* button, bool on) {
    if (button) button->interactable = on;
}
}  // namespace

void PageViewer::OnEnable() {
    tutorialIndex = 0;
    SetInteractable(previousButton, false);
    SetInteractable(nextButton, true);
    ShowPage();
    if (previousButton) previousButton->onClick.AddListener([this] { PreviousScreen(); });
    if (nextButton) nextButton->onClick.AddListener([this] { NextScreen(); });
    Engine::Debug::Log(std::to_string(PageCount()));
}

void PageViewer::OnDisable() {
    if (previousButton) previousButton->onClick.RemoveAllListeners();
    if (nextButton) nextButton->onClick.RemoveAllListeners();
}

void PageViewer::NextScreen() {
    // Also stops on an empty list, as 0 + 1 >= 0. With three pages, index 2 gives 3 >= 3 and the
    // page stays.
    if (tutorialIndex + 1 >= PageCount()) {
        SetInteractable(nextButton, false);
        return;
    }
    tutorialIndex += 1;
    if (tutorialIndex == PageCount() - 1) SetInteractable(nextButton, false);
    if (tutorialIndex > 0) SetInteractable(previousButton, true);
    ShowPage();
}

void PageViewer::PreviousScreen() {
    if (tutorialIndex == 0) {
        SetInteractable(previousButton, false);
        return;
    }
    tutorialIndex -= 1;
    if (tutorialIndex == 0) SetInteractable(previousButton, false);
    if (tutorialIndex < PageCount() - 1) SetInteractable(nextButton, true);
    ShowPage();
}

void PageViewer::ShowPage() {
    if (tutorialScreen && tutorialIndex >= 0 && tutorialIndex < PageCount())
        tutorialScreen->sprite = tutorialScreens[tutorialIndex];
    // Captions are optional and may be fewer than the pages, so they have their own bounds check.
    if (captionText && tutorialIndex >= 0 && tutorialIndex < static_cast<int>(captions.size()))
        captionText->text = captions[tutorialIndex];
    // Goes through the whole list, so the page just left is switched off in the same pass.
    for (std::size_t i = 0; i < pageArt.size(); ++i)
        if (pageArt[i]) pageArt[i]->SetActive(static_cast<int>(i) == tutorialIndex);
    for (std::size_t i = 0; i < pageDots.size(); ++i)
        if (pageDots[i]) pageDots[i]->color = static_cast<int>(i) == tutorialIndex ? dotOn : dotOff;
}

}  // namespace Calvora::Screens
