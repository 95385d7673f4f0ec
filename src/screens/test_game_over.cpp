/*
 * Starts the game-over flow from a button and logs which way it ends, and separately sends a
 * loaded event two seconds after the start. The button listener exists only while the component is
 * enabled.
 */
#include "screens/test_game_over.h"

#include "flow/seams.h"
#include "platform/popups.h"

void TestGameOver::OnEnable() {
    if (gameOverTestButton) gameOverTestButton->onClick.AddListener([this] { TestGameOverMethod(); });
}

void TestGameOver::OnDisable() {
    if (gameOverTestButton) gameOverTestButton->onClick.RemoveAllListeners();
}

void TestGameOver::Start() {
    StartCoroutine(AnnounceLoaded());
}

Engine::Routine TestGameOver::AnnounceLoaded() {
    co_await Engine::WaitForSeconds{2};
    Engine::Navigation::SendGameEvent("OnGameLoaded");
}

// Two of the flow's outcomes share ContinueWithGame; the others lead to the menu or to
// ContinueFailed.
void TestGameOver::TestGameOverMethod() {
    Calvora::Trundlo::GameOverFlowSeam::Current().StartGameOver(
        "2541", [this] { ReturnToMainMenu(); }, [this] { ContinueWithGame(); },
        [this] { ContinueWithGame(); }, [this] { ContinueFailed(); });
}

void TestGameOver::ReturnToMainMenu() {
    Engine::Debug::Log("Return to main menu");
    Engine::Navigation::SendGameEvent("MainMenu");
    Engine::SceneManager::LoadScene("Empty");
}

void TestGameOver::ContinueWithGame() {
    Engine::Debug::Log("Continuing with game");
}

// Starts the flow over, so a failed continue brings the choices up again.
void TestGameOver::ContinueFailed() {
    Engine::Debug::Log("Continue failed");
    TestGameOverMethod();
}
