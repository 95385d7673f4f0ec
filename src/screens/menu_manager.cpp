/*
 * Runs the game scene's screens by reacting to events. While enabled it listens to the run state,
 * the player's form, the distance and the coins, and shows, hides or fills panels to match. Start
 * puts the run in StartMenu and brings up the countdown panel; StartGame later moves it to
 * CountDown. A GameOver state freezes the totals and starts a delayed routine that offers the
 * choices, whose callbacks load the next scene or offer them again.
 */
#include "screens/menu_manager.h"

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/audio.h"
#include "platform/popups.h"
#include "platform/tween.h"
#include "player/player.h"
#include "screens/settings_popup.h"

namespace Calvora::Trundlo {

namespace {
// A null object is skipped here and in the helpers below, so a scene may leave any of these fields
// unset.
void SetShown(Engine::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
void SetShown(Engine::Component* component, bool shown) {
    if (component) component->gameObject().SetActive(shown);
}
void SetText(Engine::UI::Text* text, const std::string& value) {
    if (text) text->text = value;
}
}  // namespace

const std::string& MenuManager::ZinnetsText() const {
    // The function returns a reference, so the fallback must outlive the call; a temporary empty
    // string would dangle.
    static const std::string none;
    return zinnetsText ? zinnetsText->text : none;
}

void MenuManager::SetZinnetsText(const std::string& text) {
    SetText(zinnetsText, text);
}

void MenuManager::Awake() {
    instance = this;
    // The seam is built over pause_ and held until OnDestroy resets it.
    pauseSeam_.emplace(pause_);
    SetShown(powerupNotificationPanel, false);
    if (coins) coinText = Engine::UI::FindText(*coins);
    // The distance label is the text on the first child of kms, so reordering its children changes
    // which text is updated.
    if (kms && kms->Child(0)) kmsText = kms->Child(0)->GetComponent<Engine::UI::Text>();
    if (powerupNotificationPanel) bannerText = Engine::UI::FindText(*powerupNotificationPanel);
}

void MenuManager::OnDestroy() {
    // A newer MenuManager may already have put itself in instance; the old one must not clear
    // that.
    if (instance == this) {
        instance = nullptr;
        pauseSeam_.reset();
    }
}

// Everything attached here is detached in OnDisable. Without that pairing, disabling and enabling
// again would run each button's action twice per press.
void MenuManager::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
    listening_ +=
        DataManager::OnKMSChanged.Subscribe([this](const std::string& k) { DataManager_OnKMSChanged(k); });
    listening_ += DataManager::OnCoinCollected.Subscribe(
        [this](const std::string& c) { DataManager_OnCoinCollected(c); });
    if (homeButton) homeButton->onClick.AddListener([this] { OnHomeButton(); });
    if (pauseButton) pauseButton->onClick.AddListener([] { GameController::PauseGame(); });
    if (resumeButton) resumeButton->onClick.AddListener([this] { OnResume(); });
    if (exitButton) exitButton->onClick.AddListener([this] { OnHomeButton(); });
    if (settingsButton) settingsButton->onClick.AddListener([] { ShowSettings(); });
}

void MenuManager::OnDisable() {
    listening_.Release();
    for (Engine::UI::Button* b : {homeButton, pauseButton, resumeButton, exitButton, settingsButton})
        if (b) b->onClick.RemoveAllListeners();
}

void MenuManager::Start() {
    Engine::Navigation::SendGameEvent("OnGameLoaded");
    GameController::ChangeRunState(GameState::StartMenu);
    StartCountDown();
}

void MenuManager::StartCountDown() {
    SetShown(mainMenuPanel, false);
    SetShown(countDownPanel, true);
}

void MenuManager::StartGame() {
    // StartCountDown only swaps panels; the run state enters CountDown here.
    GameController::ChangeRunState(GameState::CountDown);
}

void MenuManager::RestartGame() {
    Engine::SceneManager::LoadScene("Game");
}

void MenuManager::OnResume() {
    GameController::ResumeGame();
    SetShown(resumeCountDown, true);
}

void MenuManager::OnHomeButton() {
    // The time scale belongs to the engine, not to a scene, and this button can be pressed from
    // the pause panel. It is set back to 1 so the next scene runs at normal speed.
    Engine::Time::SetTimeScale(1);
    Engine::Navigation::SendGameEvent("MainMenu");
    Engine::SceneManager::LoadScene("Empty");
}

void MenuManager::ReturnToMainMenu() {
    Engine::Time::SetTimeScale(1);
    Engine::Debug::Log("Return to main menu");
    Engine::Navigation::SendGameEvent("MainMenu");
    Engine::SceneManager::LoadScene("Empty");
}

void MenuManager::ContinueWithGame() {
    Engine::SceneManager::LoadScene("Game");
    Engine::Debug::Log("Continuing with game");
}

void MenuManager::ContinueFailed() {
    Engine::Debug::Log("Continue failed");
    // The same choices come up again with the same callbacks, so a failed continue can be tried
    // again or given up for the main menu.
    OfferGameOverChoices();
}

void MenuManager::OfferGameOverChoices() {
    // The score is read when the choices are offered: 120 gives "SCORE" with 120 on the line
    // below. The callbacks capture this object, so they may run only while it exists.
    GameOverFlowSeam::Current().StartGameOver(
        "SCORE\n" + std::to_string(GameController::Score()), [this] { ReturnToMainMenu(); },
        [this] { ContinueWithGame(); }, [this] { ContinueWithGame(); }, [this] { ContinueFailed(); });
}

Engine::Routine MenuManager::ResultRoutine() {
    // The choices wait three seconds after the GameOver state arrives, with the panels already
    // hidden by then.
    co_await Engine::WaitForSeconds{3};
    Engine::Audio::Play("RizUdad_SFX");
    OfferGameOverChoices();
}

void MenuManager::GameController_OnGameStateChanged(GameState state) {
    switch (state) {
        case GameState::StartMenu:
            SetShown(pauseButton, false);
            SetShown(pausePanel, false);
            SetShown(kms, false);
            SetShown(coins, false);
            SetShown(inputHandler, false);
            break;
        case GameState::Start:
            break;
        case GameState::CountDown:
            SetShown(pausePanel, false);
            break;
        case GameState::InGame:
            paused = false;
            SetShown(pauseButton, true);
            SetShown(pausePanel, false);
            SetShown(kms, true);
            // Both labels are filled from the stored values here, because the change events write
            // only when something changes; otherwise old text would show until then.
            SetText(kmsText, std::to_string(DataManager::WholeKm(DataManager::KmsTravelled())));
            SetShown(coins, true);
            SetText(coinText, std::to_string(DataManager::CoinsCollected()));
            SetShown(inputHandler, true);
            break;
        case GameState::Paused:
            paused = true;
            SetShown(pauseButton, false);
            SetShown(pausePanel, true);
            SetShown(kms, false);
            SetShown(coins, false);
            SetShown(inputHandler, false);
            break;
        case GameState::GameOver:
            SetShown(powerupNotificationPanel, false);
            SetShown(pauseButton, false);
            SetShown(pausePanel, false);
            SetShown(kms, false);
            SetShown(coins, false);
            SetShown(inputHandler, false);
            // The totals copy the text of the live labels, so they match the last figures
            // displayed. Hiding the labels above does not clear their text.
            if (totalCoins && coinText) totalCoins->text = coinText->text;
            if (totalKMS && kmsText) totalKMS->text = kmsText->text;
            StartCoroutine(ResultRoutine());
            break;
    }
}

void MenuManager::Player_OnPlayerStateChanged(Player::PlayerState state) {
    const int form = static_cast<int>(state);
    // The test relies on the declaration order of PlayerState: the forms from Bird to Horn, both
    // included, get a banner. A new form needs to sit between them to be announced.
    if (form >= static_cast<int>(Player::PlayerState::Bird) &&
        form <= static_cast<int>(Player::PlayerState::Horn))
        ShowPowerUpBanner(PlayerStateName(state));
}

void MenuManager::ShowPowerUpBanner(const std::string& formName) {
    if (!powerupNotificationPanel) return;
    Engine::GameObject& banner = *powerupNotificationPanel;
    banner.SetActive(true);
    // Starting from zero scale lets the banner grow from nothing each time it is reused.
    banner.SetLocalScale({0, 0, 0});
    SetText(bannerText, formName);
    Engine::Sequence sequence = Engine::Tweens::NewSequence();
    sequence.Append(Engine::Tweens::Scale(banner, Engine::Vector3{1, 0.8f, 0}, 0.2f));
    // The banner grows for 0.2 seconds, stays for 1 and shrinks for 0.2, so it is switched off
    // after about 1.4 seconds.
    sequence.Append(Engine::Tweens::Scale(banner, 0.0f, 0.2f).SetDelay(1).OnComplete([&banner] {
        banner.SetActive(false);
    }));
    sequence.SetTarget(banner);
}

void MenuManager::DataManager_OnKMSChanged(const std::string& value) {
    SetText(kmsText, value);
}

void MenuManager::DataManager_OnCoinCollected(const std::string& value) {
    SetText(coinText, value);
}

}  // namespace Calvora::Trundlo
