/*
 * Scene references here are plain pointers that start as null and are not owned. Awake publishes
 * the manager through the static instance and registers a nested pause object with the seam, and
 * OnDestroy undoes both while this manager is still the one on record. Between those calls the
 * private handlers do most of the work, driven by subscriptions held from OnEnable to OnDisable.
 */
#pragma once
// The screens of the game scene around a run: the start countdown, the playing HUD, the pause panel
// and resume countdown, the power-up banner, and the result routine that hands over to the
// services bridge's game-over choices.
#include <optional>
#include <string>

#include "flow/game_state.h"
#include "flow/seams.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora {
// Only a pointer to it is kept, so this declaration is enough and the header needs no include for
// it.
class Notification;
}

namespace Calvora::Trundlo {

class MenuManager : public Engine::Component {
public:
    // Settings.
    Engine::GameObject* kms = nullptr;
    Engine::GameObject* coins = nullptr;
    // Active during InGame, and switched off in StartMenu, Paused and GameOver.
    Engine::UI::Button* inputHandler = nullptr;
    Engine::UI::Button* pauseButton = nullptr;
    Engine::GameObject* pausePanel = nullptr;
    Engine::UI::Button* resumeButton = nullptr;
    Engine::UI::Button* exitButton = nullptr;
    Engine::UI::Button* homeButton = nullptr;
    Engine::UI::Button* settingsButton = nullptr;
    Engine::GameObject* resumeCountDown = nullptr;
    Engine::GameObject* powerupNotificationPanel = nullptr;
    Engine::UI::Text* totalKMS = nullptr;
    Engine::UI::Text* totalCoins = nullptr;
    Engine::UI::Text* zinnetsText = nullptr;
    Engine::UI::Image* mainMenuPanel = nullptr;
    Engine::UI::Image* countDownPanel = nullptr;
    Engine::UI::Image* gameOverPanel = nullptr;
    Engine::GameObject* gameOverImage = nullptr;
    Calvora::Notification* notificationScript = nullptr;

    // State.
    static inline MenuManager* instance = nullptr;
    // Follows the Paused and InGame states; other states leave it as it was.
    bool paused = false;
    // This and the next two are looked up in Awake and stay null when the object or its text is
    // absent, so check before writing.
    Engine::UI::Text* coinText = nullptr;
    Engine::UI::Text* kmsText = nullptr;
    Engine::UI::Text* bannerText = nullptr;

    // Operations.
    bool Paused() const { return paused; }
    void SetPaused(bool value) { paused = value; }
    const std::string& ZinnetsText() const;
    void SetZinnetsText(const std::string& text);
    Engine::UI::Image* MainMenuPanel() const { return mainMenuPanel; }
    Calvora::Notification* NotificationScript() const { return notificationScript; }
    Engine::UI::Image* GameOverPanel() const { return gameOverPanel; }

    void StartCountDown();
    void StartGame();
    void RestartGame();
    void RestartWithZinnets() {}

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Answers the input handler's pause question while this menu manager is the live one.
    struct Pause final : MenuPause {
        // Asks the static instance, not the enclosing object, so the answer is false when there is
        // no manager.
        bool MenuPaused() override { return instance && instance->paused; }
    };
    Pause pause_;
    // Declared after pause_ and so destroyed before it: the registration cannot outlast the object
    // it was made with.
    std::optional<MenuPauseSeam::Registration> pauseSeam_;

    void OnResume();
    void OnHomeButton();
    void ReturnToMainMenu();
    void ContinueWithGame();
    void ContinueFailed();
    void OfferGameOverChoices();
    void ShowPowerUpBanner(const std::string& formName);
    Engine::Routine ResultRoutine();

    void GameController_OnGameStateChanged(GameState state);
    void Player_OnPlayerStateChanged(PlayerState state);
    void DataManager_OnKMSChanged(const std::string& kms);
    void DataManager_OnCoinCollected(const std::string& coins);
    // The handlers capture this, so OnDisable must release them before the component goes away.
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
