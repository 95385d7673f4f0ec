#pragma once
// The live numbers of one run: scroll speed, distance, coins, and the camera width that tells
// moving objects when they have left the screen.
#include <functional>
#include <optional>
#include <string>

#include "flow/game_state.h"
#include "platform/engine.h"
#include "world/wave_data.h"

namespace Calvora::Trundlo {

enum class CountDownState;

class DataManager : public Engine::Component {
public:
    using KMSChanged = std::function<void(const std::string&)>;
    using CoinCollected = std::function<void(const std::string&)>;

    // Settings and state.
    static inline DataManager* _instance = nullptr;
    float levelSpeed = 0;
    int normalGameSpeed = 14;
    int powerupGameSpeed = 17;
    float maxKMSLimit = 25;
    int maxSpeedLimit = 30;
    float cameraWidth = 0;
    int coinsCollected = 0;
    float kmsTravelled = 0;
    bool isPaused = false;
    const Trundlo::CoinWaveData* coinWaveData = nullptr;
    const Trundlo::ObstacleData* obstacleData = nullptr;

    // Events.
    static inline Engine::Event<const std::string&> OnKMSChanged;
    static inline Engine::Event<const std::string&> OnCoinCollected;

    // The one way other components reach the run data. Outside a run (between scenes, or in a scene
    // without one) it answers with a resting stand-in: every number 0, no tables, and whatever is
    // written to it is forgotten by the next call. The static properties below read it too.
    static DataManager& Current() { return _instance ? *_instance : Resting(); }
    // Whether a game scene's run data is there, for those that act only during a run.
    static bool HasRun() { return _instance != nullptr; }

    // Operations.
    static float CameraWidth() { return Current().cameraWidth; }
    static int CoinsCollected() { return Current().coinsCollected; }
    // Writes outside a run go nowhere and announce nothing.
    static void SetCoinsCollected(int value);
    static float KmsTravelled() { return Current().kmsTravelled; }
    static void SetKmsTravelled(float value);
    float LevelSpeed() const { return levelSpeed; }
    void SetLevelSpeed(float value) { levelSpeed = value; }
    float MaxKMSLimit() const { return maxKMSLimit; }
    void SetMaxKMSLimit(float value);
    static const Trundlo::CoinWaveData* CoinWaveData();
    static const Trundlo::ObstacleData* ObstacleData();

    // The distance as a whole number of km: nearest, halves to even.
    static int WholeKm(float kms);

    static constexpr const char* kCoinsKey = "trundlo-coins";
    static constexpr const char* kKmsKey = "trundlo-kms";

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static DataManager& Resting();
    void GameController_OnGameStateChanged(GameState state);
    void CountDown_OnCountDownStateChanged(CountDownState state);
    Engine::Subscriptions listening_;
    // The whole km last announced; none before the run's first.
    std::optional<int> kmsAnnounced_;
};

}  // namespace Calvora::Trundlo
