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
#include "platform/physics.h"
#include "platform/render.h"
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

// A template whose root draws a plain box of the given size, then gets what build adds.
inline Engine::Prefab BoxPrefab(const std::string& name, Engine::Vector2 size,
                                std::function<void(Engine::GameObject&)> build) {
    return {name, [name, size, build](Engine::GameObject& root) {
                Engine::Sprite sprite;
                sprite.name = name;
                sprite.shape = Engine::SpriteShape::Rect;
                sprite.size = size;
                root.AddComponent<Engine::SpriteRenderer>(sprite);
                if (build) build(root);
            }};
}

inline Pool MakePool(const std::string& name, Engine::Prefab prefab) {
    Pool pool;
    pool.objectName = name;
    pool.objectToPool = std::move(prefab);
    return pool;
}

// A body on the auto's layer (or another) that touches whatever overlaps it.
inline Engine::GameObject* Toucher(int layer, Engine::Vector3 at, Engine::Vector2 size = {1, 1}) {
    Engine::GameObject* o = Engine::CreateObject("Toucher");
    o->SetLayer(layer);
    o->SetPosition(at);
    auto* body = o->AddComponent<Engine::Rigidbody2D>();
    body->gravityScale = 0;
    o->AddComponent<Engine::BoxCollider2D>()->size = size;
    return o;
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
