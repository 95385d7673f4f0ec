/*
 * Works out the wanted track and the ducking afresh each frame from the active scene and visible
 * panels, so it keeps no state; without a menu manager no banner counts.
 */
#include "screens/soundtrack.h"

#include "platform/audio.h"
#include "platform/popups.h"
#include "screens/menu_manager.h"

namespace Calvora::Trundlo {

void Soundtrack::Update() {
    Engine::Audio::PlayMusic(Engine::SceneManager::ActiveSceneName() == "Game" ? kPlayMusic : kMenuMusic);
    const MenuManager* menu = MenuManager::instance;
    const bool banner =
        menu && menu->powerupNotificationPanel && menu->powerupNotificationPanel->ActiveInHierarchy();
    Engine::Audio::SetMusicDucked(banner || Engine::Popups::VisibleCount("GameOver") > 0);
}

}  // namespace Calvora::Trundlo
