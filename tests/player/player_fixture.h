/*
 * Builds the player test scene, drives the auto to common starting points and reads back what
 * happened. Build loads the scene through a callback that fills the pointer members; StartRun,
 * StartRunAs and RiseToSky each carry the auto further from there. The tunables, camera settings
 * and generator seed must be set before Build. Form and game state changes gather in one list, and
 * sounds are counted from the engine's shared history, so tests clear both before the part they
 * check.
 */
#pragma once
// A small game scene around the real auto: camera, flow core, a ground and a sky limit, the pools
// the auto and its gadgets use (with the world's own components), and the auto as the game builds
// it from assets/player.json.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/input_handler.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "player/camera_shake.h"
#include "player/gadget_bar.h"
#include "player/player.h"
#include "scenes/player_scene.h"
#include "support/engine_fixture.h"
#include "world/auto_parts.h"
#include "world/collectables.h"
#include "world/layer_id.h"
#include "world/obstacle.h"
#include "world/pool_manager.h"
#include "world/util.h"

namespace PlayerTestSupport {

using Calvora::Scenes::PlayerObjects;
using Calvora::Scenes::PlayerTunables;
using Calvora::Trundlo::CameraShake;
using Calvora::Trundlo::Collectables;
using Calvora::Trundlo::CountDown;
using Calvora::Trundlo::DataManager;
using Calvora::Trundlo::GadgetBar;
using Calvora::Trundlo::GameController;
using Calvora::Trundlo::GameState;
using Calvora::Trundlo::InputHandler;
using Calvora::Trundlo::IPoolable;
using Calvora::Trundlo::LayerID;
using Calvora::Trundlo::Player;
using Calvora::Trundlo::Pool;
using Calvora::Trundlo::PoolManager;
using Calvora::Trundlo::ToInt;
using Calvora::Trundlo::Util;
using Engine::GameObject;
using Engine::Vector3;
using PlayerState = Player::PlayerState;

// The surfaces the auto touches, not box centres. Limit boxes are 1 high, so the ground is centred
// at -3.9 and the sky at 5.5.
constexpr float kGroundY = -3.4f;
constexpr float kSkyY = 5.0f;

// The forms a pickup can give, which leaves out Idle and Normal.
inline const std::array<PlayerState, 7> kForms{PlayerState::Bird, PlayerState::Rocket,    PlayerState::Jet,
                                               PlayerState::Taxi, PlayerState::ScareCrow, PlayerState::Magnet,
                                               PlayerState::Horn};

// The text also goes into the event list and the debris pool names, so it has to match both, as in
// "form Horn" and "HornPart1".
inline std::string Name(PlayerState s) {
    return Calvora::Trundlo::PlayerStateName(s);
}

// Templates the way the world makes them: triggers on their layer, carried by kinematic bodies
// since they move by their transforms.
inline Pool MovingPool(const std::string& name, LayerID layer, std::function<void(GameObject&)> addComponent,
                       Engine::Vector2 size = {1, 1}) {
    Pool pool;
    pool.objectName = name;
    // The recipe copies name, layer, size and addComponent, because it is run for the pool after
    // this function has returned.
    pool.objectToPool = {
        name, [=](GameObject& root) {
            root.SetLayer(ToInt(layer));
            root.AddComponent<Engine::Rigidbody2D>()->SetBodyType(Engine::BodyType::Kinematic);
            auto* box = root.AddComponent<Engine::BoxCollider2D>();
            box->size = size;
            box->isTrigger = true;
            // Added last, so the component finds the layer, body and collider already in place.
            addComponent(root);
        }};
    return pool;
}

// Unlike MovingPool, this leaves the body at its default type and sets no layer. The box is a
// trigger, so pieces do not push against the auto or the road.
inline Pool DebrisPool(const std::string& name) {
    Pool pool;
    pool.objectName = name;
    pool.objectToPool = {name, [](GameObject& root) {
                             root.AddComponent<Engine::Rigidbody2D>();
                             auto* box = root.AddComponent<Engine::BoxCollider2D>();
                             box->size = {0.6f, 0.4f};
                             box->isTrigger = true;
                             root.AddComponent<Calvora::Trundlo::AutoParts>();
                         }};
    return pool;
}

// Each name is a form name followed by Part and a number. The three gadget forms have one piece
// and the others two. The list is built on first use and shared afterwards.
inline const std::vector<std::string>& DebrisPoolNames() {
    static const std::vector<std::string> names{"BirdPart1",      "BirdPart2",   "RocketPart1", "RocketPart2",
                                                "JetPart1",       "JetPart2",    "TaxiPart1",   "TaxiPart2",
                                                "ScareCrowPart1", "MagnetPart1", "HornPart1"};
    return names;
}

// Both kinds of event go into one list, so a test can check their order against each other.
class PlayerTest : public TestSupport::EngineTest {
protected:
    // Subscribes before any scene exists, so events raised while one starts are caught too. The
    // sound history outlives a test and has to be emptied here.
    PlayerTest() {
        Engine::Audio::ClearHistory();
        listening_ += Player::OnPlayerStateChanged.Subscribe(
            [this](PlayerState s) { events.push_back("form " + Name(s)); });
        listening_ += GameController::OnGameStateChanged.Subscribe([this](GameState s) {
            events.push_back(std::string("game ") + Calvora::Trundlo::GameStateName(s));
        });
    }
    // The events are static and the handlers hold this fixture, so they must be released before
    // its members are destroyed.
    ~PlayerTest() override { listening_.Release(); }

    // Builds and loads the scene. The bag is shuffled with Util's generator when the auto starts,
    // so seeding it first fixes the order of the forms.
    void Build() {
        // The callback runs during LoadSceneNow below, which is why built can be read straight
        // after that call.
        runtime().RegisterScene("PlayerTest", [this] {
            GameObject* cameraObject = Engine::CreateObject("Main Camera");
            camera = cameraObject->AddComponent<Engine::Camera>();
            camera->orthographicSize = orthographicSize;
            camera->aspect = aspect;

            GameObject* core = Engine::CreateObject("GameCore");
            controller = core->AddComponent<GameController>();
            data = core->AddComponent<DataManager>();
            countDown = core->AddComponent<CountDown>();
            input = Engine::CreateObject("InputArea")->AddComponent<InputHandler>();

            ground = Limit("Ground", LayerID::Ground, kGroundY - 0.5f);
            sky = Limit("Sky", LayerID::Sky, kSkyY + 0.5f);

            pools = Engine::CreateObject("Pools")->AddComponent<PoolManager>();
            pools->pools.push_back(MovingPool("Barricade", LayerID::Obstacle, [](GameObject& o) {
                o.AddComponent<Calvora::Trundlo::Obstacle>();
            }));
            pools->pools.push_back(MovingPool("BannerBoard", LayerID::LargeObstacle, [](GameObject& o) {
                o.AddComponent<Calvora::Trundlo::Obstacle>();
            }));
            // Shares the Barricade's layer but carries its own obstacle component.
            pools->pools.push_back(MovingPool("Crow", LayerID::Obstacle, [](GameObject& o) {
                o.AddComponent<Calvora::Trundlo::CrowObstacle>();
            }));
            pools->pools.push_back(MovingPool("Coin", LayerID::Coin, [](GameObject& o) {
                o.AddComponent<Collectables>()->collectableType = Collectables::CollectableType::Coin;
            }));
            pools->pools.push_back(MovingPool("PowerUp", LayerID::PowerUp, [](GameObject& o) {
                o.AddComponent<Collectables>()->collectableType = Collectables::CollectableType::PowerUp;
            }));
            for (const std::string& name : DebrisPoolNames()) pools->pools.push_back(DebrisPool(name));

            // Built last, when the camera, flow core, limits and pools are all there for the auto
            // to find.
            built = Calvora::Scenes::BuildPlayer(*cameraObject, tunables);
        });
        runtime().LoadSceneNow("PlayerTest");
        player = built.player;
        body = player->gameObject().GetComponent<Engine::Rigidbody2D>();
        autoAnimator = player->gameObject().GetComponent<Engine::Animator>();
    }

    // Builds, lets the auto settle on the road and starts the run the way the countdown does.
    void StartRun() {
        Build();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // lines still run after a failure here.
        ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 120))
            << "the auto never landed";
        countDown->OnCountDown();
        // Drops the InGame and Normal events of the start, so a test sees only what it causes
        // itself.
        events.clear();
        Engine::Audio::ClearHistory();
    }

    // A seed for Util's generator under which the bag hands out form first.
    static std::uint64_t SeedFirst(PlayerState form) {
        // Tries 1, 2, 3 and so on until the first entry fits. It returns only for a form in the
        // bag, so Idle or Normal would loop forever.
        for (std::uint64_t seed = 1;; ++seed) {
            Util::Seed(seed);
            // Must mirror the auto's own bag: the same starting order and the same shuffle as the
            // first use of the generator, or the seed predicts nothing.
            std::array<int, 7> bag{2, 3, 4, 5, 6, 7, 8};
            Util::Shuffle(std::span<int>(bag));
            if (bag[0] == static_cast<int>(form)) return seed;
        }
    }

    // Starts a run whose first pickup turns the auto into form, takes it and waits for the
    // transformation to end.
    void StartRunAs(PlayerState form) {
        // The search itself uses up random numbers, so the generator is seeded again with the
        // result. Nothing may draw from it before the auto shuffles its bag.
        Util::Seed(SeedFirst(form));
        StartRun();
        // Catches a bag that no longer matches the one SeedFirst works with.
        ASSERT_EQ(player->PowerUpContainerArray()[0], static_cast<int>(form));
        TakePowerUp();
        FinishTransformation();
        ASSERT_EQ(player->playerState, form);
    }

    // Lets the rocket leave the road and waits until it touches the sky limit.
    void RiseToSky() {
        // Height 0 lies well between the road at -3.4 and the sky at 5, so the rocket is clear of
        // the road by then.
        ASSERT_TRUE(runtime().StepUntil([this] { return AutoPosition().y > 0; }, 240))
            << "the rocket never rose";
        // The flag may still be set from the road. Once it is cleared here, only the sky limit can
        // set it again.
        player->isGrounded = false;
        ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 240))
            << "never reached the sky";
    }

    // The name must be one of the pools registered in Build.
    IPoolable* Spawn(const std::string& pool, Vector3 at) { return PoolManager::Instantiate(pool, at); }
    Vector3 AutoPosition() const { return player->gameObject().Position(); }

    // A pickup dropped onto the auto; its contact arrives with the next step.
    void TakePowerUp() {
        ASSERT_NE(Spawn("PowerUp", AutoPosition()), nullptr);
        runtime().Step();
    }
    void FinishTransformation() {
        // The body is out of the simulation while the auto transforms. Call this only after the
        // step that delivers the pickup, or the body is still simulated and the wait ends at once.
        ASSERT_TRUE(runtime().StepUntil([this] { return body->Simulated(); }, 600))
            << "the auto was never reassembled";
    }
    // An obstacle from pool placed on the auto; its contact arrives with the next step.
    GameObject* HitObstacle(const std::string& pool = "Barricade") {
        IPoolable* copy = Spawn(pool, AutoPosition());
        // EXPECT is used because ASSERT cannot leave a function that returns a value. A missing
        // copy is therefore reported and passed on as null.
        EXPECT_NE(copy, nullptr);
        runtime().Step();
        return copy ? copy->GetSceneObject() : nullptr;
    }

    // Counts the plays of exactly this group since the history was last cleared.
    int Played(std::string_view group) const {
        int n = 0;
        for (const auto& r : Engine::Audio::History())
            if (r.kind == Engine::Audio::Record::Kind::Play && r.group == group) ++n;
        return n;
    }
    // Counts only requests to stop a whole group.
    int Stopped(std::string_view group) const {
        int n = 0;
        for (const auto& r : Engine::Audio::History())
            if (r.kind == Engine::Audio::Record::Kind::StopAll && r.group == group) ++n;
        return n;
    }
    // The index of the first enabled shape, or -1 if none is on. Use EnabledShapeCount as well to
    // rule out a second.
    int EnabledShape() const {
        for (std::size_t i = 0; i < player->collisionShapes.size(); ++i)
            if (player->collisionShapes[i]->Enabled()) return static_cast<int>(i);
        return -1;
    }
    int EnabledShapeCount() const {
        int n = 0;
        for (auto* s : player->collisionShapes) n += s->Enabled() ? 1 : 0;
        return n;
    }
    // The renderer of the auto's body: its look.
    Engine::SpriteRenderer* BodyLook() const {
        // The path is relative to the auto. If it does not exist the result is null.
        GameObject* look = player->gameObject().Find("Visual/Body");
        return look ? look->GetComponent<Engine::SpriteRenderer>() : nullptr;
    }
    // The decorations drawn with the auto's body right now.
    int ShownDecorations() const {
        int n = 0;
        // Looks at direct children whose names begin with LookPart. The search is pinned to
        // position 0, so a name with LookPart further in does not count.
        for (GameObject* child : BodyLook()->gameObject().Children())
            if (child->Name().rfind("LookPart", 0) == 0)
                n += child->GetComponent<Engine::SpriteRenderer>()->Enabled() ? 1 : 0;
        return n;
    }
    // Copies waiting in the pool are not counted. An unknown pool name also gives 0, so check the
    // spelling when 0 is expected.
    int AliveCopies(const std::string& pool) {
        int n = 0;
        if (Pool* p = pools->Find(pool))
            for (IPoolable* copy : p->pooledObject) n += copy->IsAlive() ? 1 : 0;
        return n;
    }

    // Scene settings a test may change before Build.
    PlayerTunables tunables = Calvora::Scenes::LoadPlayerTunables(TRUNDLO_ASSETS_DIR);
    // With these defaults the measured width is about 10.9, narrow enough for the first step to
    // zoom the camera out to 6.5.
    float orthographicSize = 5;
    float aspect = 16.0f / 9.0f;

    Engine::Camera* camera = nullptr;
    GameController* controller = nullptr;
    DataManager* data = nullptr;
    CountDown* countDown = nullptr;
    InputHandler* input = nullptr;
    PoolManager* pools = nullptr;
    GameObject* ground = nullptr;
    GameObject* sky = nullptr;
    PlayerObjects built;
    Player* player = nullptr;
    Engine::Rigidbody2D* body = nullptr;
    Engine::Animator* autoAnimator = nullptr;
    std::vector<std::string> events;

private:
    // A solid box 80 wide and 1 high, centred on x = 0, so it reaches 40 units to either side. It
    // is not a trigger, so the auto can rest against it.
    static GameObject* Limit(const char* name, LayerID layer, float centreY) {
        GameObject* limit = Engine::CreateObject(name);
        limit->SetLayer(ToInt(layer));
        limit->SetPosition({0, centreY, 0});
        limit->AddComponent<Engine::BoxCollider2D>()->size = {80, 1};
        return limit;
    }
    // Holds both subscriptions, so a single Release ends them together.
    Engine::Subscriptions listening_;
};

}  // namespace PlayerTestSupport
