/*
 * Steers the auto's sound from two event streams and a per-frame update. Player's announcements
 * choose which form loop runs, game-state announcements hold and replay the loops across a pause,
 * and Update repitches the groups from the world speed and Player's grounded flag. formLoop_ ties
 * these together: while it is empty no form loop runs, and formLoopGroup_ and flying_ are not
 * consulted.
 */
#include "player/engine_sound.h"

#include <algorithm>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/audio.h"
#include "player/player.h"

namespace Calvora::Trundlo {

namespace {
constexpr float kStartSpeed = 14;
constexpr float kIdlePitch = 0.55f;
constexpr float kAirborneLift = 1.12f;
constexpr float kFlyingLift = 1.25f;
constexpr float kMaxPitch = 2.2f;
}  // namespace

std::string_view FormLoopGroup(Player::PlayerState form) {
    switch (form) {
        case Player::PlayerState::Bird:
            return "BirdFlaps";
        case Player::PlayerState::Rocket:
            return "RocketRoar";
        case Player::PlayerState::Jet:
            return "JetWhine";
        case Player::PlayerState::Taxi:
            return "TaxiHum";
        default:
            return {};
    }
}

float EnginePitch(float worldSpeed, bool airborne, bool flyingForm) {
    const float speed = std::max(0.0f, worldSpeed);
    // A straight line from the idle pitch at rest through 1 at kStartSpeed and on: speed 28 gives
    // 0.55 + 0.45 * 2 = 1.45, and a flying form 1.45 * 1.25, about 1.81. The cap is applied after
    // the lift, so a lifted pitch stays within 2.2 too.
    float pitch = kIdlePitch + (1 - kIdlePitch) * speed / kStartSpeed;
    if (flyingForm)
        pitch *= kFlyingLift;
    else if (airborne)
        pitch *= kAirborneLift;
    return std::min(pitch, kMaxPitch);
}

void EngineSound::OnEnable() {
    listening_ += Player::OnPlayerStateChanged.Subscribe(
        [this](Player::PlayerState s) { Player_OnPlayerStateChanged(s); });
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
}

void EngineSound::OnDisable() {
    listening_.Release();
    StopFormLoop();
    Engine::Audio::StopAll(kRoadEngineGroup);
}

void EngineSound::Update() {
    const Player* player = Player::_instance;
    const bool airborne = player && !player->isGrounded;
    const float speed = DataManager::Current().LevelSpeed();
    if (!roadEngine_) roadEngine_ = Engine::Audio::Resolve(kRoadEngineGroup);
    Engine::Audio::SetPitch(*roadEngine_, EnginePitch(speed, airborne, false));
    if (!formLoop_.empty()) Engine::Audio::SetPitch(formLoopGroup_, EnginePitch(speed, airborne, flying_));
}

void EngineSound::Player_OnPlayerStateChanged(Player::PlayerState state) {
    // Relies on the enum's order: a value from Bird to Horn counts as a transformation.
    const int form = static_cast<int>(state);
    if (form >= static_cast<int>(Player::PlayerState::Bird) &&
        form <= static_cast<int>(Player::PlayerState::Horn))
        Engine::Audio::Play(kTransformationGroup);
    const std::string_view loop = FormLoopGroup(state);
    // Also the way out for a change between two forms without a loop, where both sides are empty.
    if (loop == formLoop_) return;
    StopFormLoop();
    formLoop_ = loop;
    flying_ = state == Player::PlayerState::Bird || state == Player::PlayerState::Rocket ||
              state == Player::PlayerState::Jet;
    if (formLoop_.empty()) return;
    Engine::Audio::Play(formLoop_);
    formLoopGroup_ = Engine::Audio::Resolve(formLoop_);
}

void EngineSound::GameController_OnGameStateChanged(GameState state) {
    if (state == GameState::Paused && !paused_) {
        paused_ = true;
        // Player silences the road engine for some forms, so the resume must replay it only if it
        // was running here.
        roadEngineHeld_ = Engine::Audio::IsPlaying(kRoadEngineGroup);
        if (roadEngineHeld_) Engine::Audio::StopAll(kRoadEngineGroup);
        if (!formLoop_.empty()) Engine::Audio::StopAll(formLoop_);
    } else if (state == GameState::InGame && paused_) {
        paused_ = false;
        if (roadEngineHeld_) Engine::Audio::Play(kRoadEngineGroup);
        if (!formLoop_.empty()) Engine::Audio::Play(formLoop_);
    } else if (state == GameState::GameOver) {
        // Drops the hold, so a later InGame does not replay the ended run's loops.
        paused_ = false;
    }
}

void EngineSound::StopFormLoop() {
    if (formLoop_.empty()) return;
    Engine::Audio::StopAll(formLoop_);
    formLoop_ = {};
}

}  // namespace Calvora::Trundlo
