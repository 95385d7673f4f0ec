/*
 * Puts a default handler in the StartGameOver hook. It shows the "GameOver" popup with the score
 * and passes the player's choice on to one of the first two callbacks; the other two are not used.
 */
#include "scenes/game_over_seam.h"

#include "flow/hooks.h"
#include "platform/popups.h"

namespace Calvora::Scenes {

void InstallGameOverStandIn() {
    // A handler already in the hook is kept, and a second call changes nothing.
    if (Trundlo::Hooks::StartGameOver) return;
    Trundlo::Hooks::StartGameOver = [](const std::string& score, Trundlo::Hooks::GameOverCallback onHome,
                                       Trundlo::Hooks::GameOverCallback onContinueWithZinnets,
                                       Trundlo::Hooks::GameOverCallback, Trundlo::Hooks::GameOverCallback) {
        Engine::Popups::Popup popup = Engine::Popups::Get("GameOver");
        if (!popup.IsValid()) return;
        popup.SetLabels({"Game Over", score});
        popup.SetButtonLabels({"Home", "Restart", ""});
        popup.SetButtonActive(2, false);
        popup.SetImageActive(1, false);
        // The callbacks are copied because the buttons are pressed after this handler has
        // returned. Hiding comes first, so the popup is closed before the callback moves on.
        popup.SetButtonCallbacks({[popup, onHome]() mutable {
                                      popup.Hide();
                                      if (onHome) onHome();
                                  },
                                  [popup, onContinueWithZinnets]() mutable {
                                      popup.Hide();
                                      if (onContinueWithZinnets) onContinueWithZinnets();
                                  },
                                  nullptr});
        popup.Show();
    };
}

}  // namespace Calvora::Scenes
