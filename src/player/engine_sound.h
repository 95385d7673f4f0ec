#pragma once
// What the auto sounds like while it drives: the road engine's putter follows the world's speed and
// revs up in the air; the bird, rocket, jet and taxi forms each play their own loop instead, pitched
// the same way, the flying ones lifted above the road engine. A pause holds them until the run goes
// on; a crash or the end of the scene silences them. The change into a form sounds its
// transformation.
#include <optional>
#include <string_view>

#include "flow/game_state.h"
#include "platform/audio.h"
#include "platform/engine.h"

namespace Calvora::Trundlo {

inline constexpr std::string_view kRoadEngineGroup = "Auto_Riding_Four";
inline constexpr std::string_view kTransformationGroup = "Transformation";

// The loop a form plays instead of the road engine; empty for the forms that keep the road engine.
std::string_view FormLoopGroup(PlayerState form);

// The engine's pitch at a world speed: 1 at the starting speed of 14, idling lower at a standstill,
// and higher as the world speeds up; times the lift while airborne or flying.
float EnginePitch(float worldSpeed, bool airborne, bool flyingForm);

class EngineSound : public Engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    std::string_view FormLoop() const { return formLoop_; }

private:
    void Player_OnPlayerStateChanged(PlayerState state);
    void GameController_OnGameStateChanged(GameState state);
    void StopFormLoop();

    std::string_view formLoop_;
    // The groups whose pitch follows every frame, looked up where they are first named.
    std::optional<Engine::Audio::GroupId> roadEngine_;
    Engine::Audio::GroupId formLoopGroup_;
    bool flying_ = false;
    // Held by a pause: what to play again when the run goes on.
    bool paused_ = false;
    bool roadEngineHeld_ = false;
    Engine::Subscriptions listening_;
};

}  // namespace Calvora::Trundlo
