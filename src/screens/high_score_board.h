#pragma once
// A board in the world at the start of a run showing the distance the run starts from; it scrolls
// away with the road once the start countdown has ended.
#include "flow/count_down.h"
#include "flow/game_state.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace Calvora::Trundlo {

class HighScoreBoard : public Engine::Component {
public:
    // Settings.
    Engine::TextMesh* textMeshRender = nullptr;
    // State.
    Engine::TextMesh* textMesh = nullptr;
    bool gameStart = false;

    // The general number format: no decimal point for a whole number, else up to 7 significant digits.
    static std::string GeneralNumber(float value);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
