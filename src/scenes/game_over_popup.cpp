/*
 * Draws two icons on the "GameOver" popup through a content function that finds the panel's
 * children by name.
 */
#include "scenes/game_over_popup.h"

#include <string_view>

#include "platform/popups.h"
#include "scenes/icons.h"

namespace Calvora::Scenes {

namespace {
void Decorate(Engine::GameObject& panel, std::string_view name, Icon icon) {
    // A name without a match, or a child without an Image, is passed over.
    for (Engine::GameObject* child : panel.Children())
        if (child->Name() == name)
            if (auto* image = child->GetComponent<Engine::UI::Image>()) DrawIcon(*image, icon);
}
}  // namespace

void RegisterGameOverLook() {
    Engine::Popups::SetContent("GameOver", [](Engine::GameObject& panel) {
        Decorate(panel, "Badge", Icon::FinishFlag);
        Decorate(panel, "SavedLife", Icon::Heart);
    });
}

}  // namespace Calvora::Scenes
