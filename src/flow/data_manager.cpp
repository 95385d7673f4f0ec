/*
 * Keeps a run's coins, distance and scroll speed and derives its score from them. Start takes the
 * totals from PlayerPrefs for a continued run, or zero for a new one; Update then adds distance
 * while unpaused, and SetKmsTravelled passes coins plus whole km to GameController. Game states
 * switch the counting on and off, a countdown event sets the speed, and game over stores the
 * totals for a later continued run.
 */
#include "flow/data_manager.h"

#include <cmath>

#include "flow/count_down.h"
#include "flow/game_controller.h"
#include "flow/seams.h"

namespace Calvora::Trundlo {

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int DataManager::WholeKm(float kms) {
    return static_cast<int>(std::nearbyint(kms));
}

void DataManager::Awake() {
    _instance = this;
    const Engine::Camera* camera = Engine::Camera::Main();
    const float size = camera ? camera->orthographicSize : 5.0f;
    const float aspect = camera ? camera->aspect : 16.0f / 9.0f;
    // Without a main camera this is 5 * 16/9 + 2, about 10.9.
    cameraWidth = size * aspect + 2;
}

void DataManager::OnEnable() {
    listening_ += GameController::OnGameStateChanged.Subscribe(
        [this](GameState s) { GameController_OnGameStateChanged(s); });
    listening_ += CountDown::OnCountDownStateChanged.Subscribe(
        [this](CountDownState s) { CountDown_OnCountDownStateChanged(s); });
}

void DataManager::OnDisable() {
    listening_.Release();
}

void DataManager::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void DataManager::Start() {
    levelSpeed = 0;
    if (ContinuedRunSeam::Current().IsContinuedGame()) {
        // Coins go in before km, because SetKmsTravelled computes the score from the coins already
        // stored.
        SetCoinsCollected(Engine::PlayerPrefs::GetInt(kCoinsKey));
        SetKmsTravelled(static_cast<float>(Engine::PlayerPrefs::GetInt(kKmsKey)));
    } else {
        SetCoinsCollected(0);
        SetKmsTravelled(0);
    }
    normalGameSpeed = 14;
    maxKMSLimit = 25;
    maxSpeedLimit = 30;
}

void DataManager::Update() {
    if (isPaused) return;
    // At speed 14 an update adds 0.014 km, so the whole number changes about every 71 updates.
    SetKmsTravelled(KmsTravelled() + levelSpeed / 1000);
    if (KmsTravelled() > maxKMSLimit) SetMaxKMSLimit(maxKMSLimit + 25);
}

DataManager& DataManager::Resting() {
    // Never attached to an object; reset on every call so no write outlives it.
    static DataManager resting;
    resting.levelSpeed = 0;
    resting.normalGameSpeed = 0;
    resting.powerupGameSpeed = 0;
    resting.maxKMSLimit = 0;
    resting.maxSpeedLimit = 0;
    resting.cameraWidth = 0;
    resting.coinsCollected = 0;
    resting.kmsTravelled = 0;
    resting.isPaused = true;
    resting.coinWaveData = nullptr;
    resting.obstacleData = nullptr;
    return resting;
}

void DataManager::SetCoinsCollected(int value) {
    if (!_instance) return;
    // The score is not touched here; it takes in new coins at the next SetKmsTravelled or at game
    // over.
    _instance->coinsCollected = value;
    OnCoinCollected.Raise(std::to_string(_instance->coinsCollected));
}

void DataManager::SetKmsTravelled(float value) {
    if (!_instance) return;
    _instance->kmsTravelled = value;
    const int whole = WholeKm(value);
    GameController::SetScore(_instance->coinsCollected + whole);
    // The distance is shown in whole km: a step within one has nothing new to tell.
    if (_instance->kmsAnnounced_ == whole) return;
    _instance->kmsAnnounced_ = whole;
    OnKMSChanged.Raise(std::to_string(whole));
}

// Passing 25 km moves the limit to 50 and normalGameSpeed from 14 to 15, which levelSpeed takes
// over while it is below 30.
void DataManager::SetMaxKMSLimit(float value) {
    maxKMSLimit = value;
    normalGameSpeed += 1;
    if (levelSpeed < static_cast<float>(maxSpeedLimit)) levelSpeed = static_cast<float>(normalGameSpeed);
}

const CoinWaveData* DataManager::CoinWaveData() {
    return Current().coinWaveData;
}
const ObstacleData* DataManager::ObstacleData() {
    return Current().obstacleData;
}

void DataManager::GameController_OnGameStateChanged(GameState state) {
    switch (state) {
        case GameState::InGame:
            isPaused = false;
            break;
        case GameState::Paused:
            isPaused = true;
            break;
        case GameState::GameOver: {
            const int whole = WholeKm(kmsTravelled);
            // Coins may have changed since the last distance step, so the score is computed again;
            // ChangeGameState reads it once the handlers return.
            GameController::SetScore(coinsCollected + whole);
            Engine::PlayerPrefs::SetInt(kCoinsKey, coinsCollected);
            Engine::PlayerPrefs::SetInt(kKmsKey, whole);
            isPaused = true;
            levelSpeed = 0;
            break;
        }
        default:
            break;
    }
}

void DataManager::CountDown_OnCountDownStateChanged(CountDownState) {
    levelSpeed = static_cast<float>(normalGameSpeed);
}

}  // namespace Calvora::Trundlo
