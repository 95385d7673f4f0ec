#pragma once
// A test screen for the continue and game-over flow without playing a run.
#include "platform/engine.h"
#include "platform/ui.h"

class TestGameOver : public Engine::Component {
public:
    Engine::UI::Button* gameOverTestButton = nullptr;

    void TestGameOverMethod();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void ReturnToMainMenu();
    void ContinueWithGame();
    void ContinueFailed();
    Engine::Routine AnnounceLoaded();
};

namespace Calvora::Trundlo {

// Looks up the text label it sits on; nothing more.
class ZinnetsFetcher : public Engine::Component {
public:
    Engine::UI::Text* zinnetsText = nullptr;
    void Awake() override { zinnetsText = gameObject().GetComponent<Engine::UI::Text>(); }
};

}  // namespace Calvora::Trundlo
