/*
 * Runs two timed HUD effects. In both, an age at or past kSeconds means idle; a trigger sets it to
 * zero, and Update counts it up until the object is hidden again.
 */
#include "scenes/hud_cues.h"

#include <algorithm>

#include "flow/data_manager.h"
#include "player/player.h"

namespace Calvora::Scenes {

namespace {
using Calvora::Trundlo::Player;

// Relies on the power-up states standing together in the enum, from Bird to Horn.
bool IsPowerUpForm(Player::PlayerState state) {
    return state >= Player::PlayerState::Bird && state <= Player::PlayerState::Horn;
}
}  // namespace

void PickupFlash::OnEnable() {
    // The handler holds `this`, so OnDisable has to release it.
    listening_ += Player::OnPlayerStateChanged.Subscribe([this](Player::PlayerState state) {
        if (!IsPowerUpForm(state) || !flash) return;
        age = 0;
        flash->gameObject().SetActive(true);
    });
}

void PickupFlash::OnDisable() {
    listening_.Release();
}

void PickupFlash::Update() {
    if (!flash || age >= kSeconds) return;
    age += Engine::Time::DeltaTime();
    const float t = std::min(1.0f, age / kSeconds);
    flash->color.a = kAlpha * (1 - t);
    if (age >= kSeconds) flash->gameObject().SetActive(false);
}

void SpeedStepBanner::Update() {
    using Calvora::Trundlo::DataManager;
    if (!DataManager::HasRun() || !banner) return;
    const DataManager& data = DataManager::Current();
    // The run's speed steps raise the normal game speed; a power-up only stops and restarts it.
    if (speedSeen >= 0 && data.normalGameSpeed > speedSeen) {
        age = 0;
        banner->SetActive(true);
    }
    // Stored even when lower, so a new run's slower start shows no banner but its next step does.
    speedSeen = data.normalGameSpeed;
    if (age >= kSeconds) return;
    age += Engine::Time::DeltaTime();
    // The scale grows from 0 to 1.15 by t = 0.15, eases to 1.03 by 0.8, then shrinks from 1 to 0.
    const float t = std::min(1.0f, age / kSeconds);
    // Pops in, holds, then shrinks away.
    const float scale = t < 0.15f ? 1.15f * t / 0.15f : t > 0.8f ? 1 - (t - 0.8f) / 0.2f : 1.15f - 0.15f * t;
    banner->SetLocalScale({scale, scale, 1});
    if (age >= kSeconds) banner->SetActive(false);
}

}  // namespace Calvora::Scenes
