#pragma once
// A small game scene for world tests: camera, game controller, run data, a pool manager, and a
// stand-in for the player's published form (the player object stays inactive, so only its static
// state and event take part).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "platform/engine.h"
#include "player/player.h"
#include "support/engine_fixture.h"
#include "world/pool_manager.h"

namespace WorldTestSupport {

using Calvora::Trundlo::DataManager;
using Calvora::Trundlo::GameController;
using Calvora::Trundlo::GameState;
using Calvora::Trundlo::IPoolable;
using Calvora::Trundlo::Player;
using Calvora::Trundlo::Pool;
using Calvora::Trundlo::PoolManager;
using Calvora::Trundlo::Quaternion;
using PlayerState = Player::PlayerState;

// One placement handed out by a pool, in the order they happened.
struct Placement {
    std::string pool;
    Engine::Vector3 position;
    IPoolable* copy;
};

// A pooled stand-in that follows the common contract and records each placement.
class Probe : public Engine::Component, public IPoolable {
public:
    explicit Probe(std::string pool, std::vector<Placement>* log) : pool_(std::move(pool)), log_(log) {}
    void PoolInstantiate(Engine::Vector3 position, Quaternion) override {
        gameObject().SetPosition({position.x, position.y, 0});
        gameObject().SetActive(true);
        if (log_) log_->push_back({pool_, {position.x, position.y, 0}, this});
    }
    void PoolDestroy() override { gameObject().SetActive(false); }
    bool IsAlive() const override { return gameObject().ActiveSelf(); }
    Engine::GameObject* GetSceneObject() const override { return &gameObject(); }

private:
    std::string pool_;
    std::vector<Placement>* log_;
};

inline Pool ProbePool(const std::string& name, std::vector<Placement>* log) {
    Pool pool;
    pool.objectName = name;
    pool.objectToPool = {name,
                         [name, log](Engine::GameObject& root) { root.AddComponent<Probe>(name, log); }};
    return pool;
}

class WorldTest : public TestSupport::EngineTest {
protected:
    ~WorldTest() override { Player::_instance = nullptr; }

    // Builds the scene; extra runs inside the build, after the core objects exist.
    void Build(std::function<void()> extra = {}) {
        runtime().RegisterScene("WorldTest", [this, extra] {
            auto* camera = Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
            camera->orthographicSize = 5;
            camera->aspect = 16.0f / 9.0f;
            Engine::GameObject* core = Engine::CreateObject("GameCore");
            controller = core->AddComponent<GameController>();
            data = core->AddComponent<DataManager>();
            data->coinWaveData = &coinWaves;
            data->obstacleData = &obstacleData;
            pools = Engine::CreateObject("Pools")->AddComponent<PoolManager>();
            Engine::GameObject* auto_ = Engine::CreateObject("Auto");
            auto_->SetActive(false);
            player = auto_->AddComponent<Player>();
            if (extra) extra();
        });
        runtime().LoadSceneNow("WorldTest");
        Player::_instance = player;
    }

    // Publishes a form the way the player does: the stored index first, then the announcement.
    void BecomeForm(PlayerState form) {
        if (form != PlayerState::Dead) Player::SetPowerUpIndex(static_cast<int>(form));
        Player::ChangePlayerState(form);
    }

    float CameraWidth() const { return data->cameraWidth; }

    Calvora::Trundlo::CoinWaveData coinWaves;
    Calvora::Trundlo::ObstacleData obstacleData;
    GameController* controller = nullptr;
    DataManager* data = nullptr;
    PoolManager* pools = nullptr;
    Player* player = nullptr;
};

}  // namespace WorldTestSupport
