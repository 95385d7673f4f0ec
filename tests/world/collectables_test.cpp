// Coins, the pickup and auto parts: contacts, scrolling, leaving, vanishing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio.h"
#include "runtime/audio/mixer.h"
#include "scenes/sound_bank.h"
#include "support/audio_measure.h"
#include "world/auto_parts.h"
#include "world/collectables.h"
#include "world/layer_id.h"
#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;
using Calvora::Trundlo::AutoParts;
using Calvora::Trundlo::Collectables;
using Calvora::Trundlo::LayerID;
using Calvora::Trundlo::ToInt;
using Type = Collectables::CollectableType;

// A trigger circle on a kinematic body: it reports touches but is neither pushed nor pulled down.
// The radius 0.35 is half the 0.7 box, so the circle just fits the sprite. Type and layer are
// captured by value because the callback may run after this function has returned.
Engine::Prefab CollectablePrefab(const std::string& name, Type type, LayerID layer) {
    return BoxPrefab(name, {0.7f, 0.7f}, [type, layer](Engine::GameObject& r) {
        r.SetLayer(ToInt(layer));
        r.AddComponent<Engine::Rigidbody2D>()->bodyType = Engine::BodyType::Kinematic;
        auto* c = r.AddComponent<Engine::CircleCollider2D>();
        c->radius = 0.35f;
        c->isTrigger = true;
        r.AddComponent<Collectables>()->collectableType = type;
    });
}

// Sets up one pool each for coins, pickups and car parts above a wide strip of ground. Tests spawn
// from the pools, step the runtime and then read activity, coin count and played sounds.
class CollectablesTest : public WorldTest {
protected:
    void SetUp() override {
        Build([this] {
            pools->pools.push_back(MakePool("Coin", CollectablePrefab("Coin", Type::Coin, LayerID::Coin)));
            pools->pools.push_back(
                MakePool("PowerUp", CollectablePrefab("PowerUp", Type::PowerUp, LayerID::PowerUp)));
            pools->pools.push_back(
                MakePool("TaxiPart1", BoxPrefab("TaxiPart1", {0.6f, 0.6f}, [](Engine::GameObject& r) {
                             auto* body = r.AddComponent<Engine::Rigidbody2D>();
                             // Unlike the coins, a part has a body that falls. Its box is a
                             // trigger too, so the ground is noticed as a contact and does not
                             // stop the part by itself.
                             body->gravityScale = 3;
                             auto* box = r.AddComponent<Engine::BoxCollider2D>();
                             box->size = {0.6f, 0.6f};
                             box->isTrigger = true;
                             r.AddComponent<AutoParts>();
                         })));
            Engine::GameObject* ground = Engine::CreateObject("Ground");
            ground->SetLayer(ToInt(LayerID::Ground));
            // Two units high and centred at −4, so its top is at −3.
            ground->SetPosition({0, -4, 0});
            ground->AddComponent<Engine::BoxCollider2D>()->size = {200, 2};
        });
        // The first step comes before the width is set and the history cleared, so start-up work
        // can neither replace the width nor add sounds to a test's count.
        runtime().Step();
        data->cameraWidth = 12;
        Engine::Audio::ClearHistory();
    }

    // The copy is used without a null check, so `pool` must name one of the pools built in SetUp.
    Engine::GameObject* Spawn(const char* pool, Engine::Vector3 at) {
        return PoolManager::Instantiate(pool, at)->GetSceneObject();
    }
    // Group names of the sounds started since the last ClearHistory, in order; other kinds of
    // record are skipped.
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (const auto& r : Engine::Audio::History())
            if (r.kind == Engine::Audio::Record::Kind::Play) out.emplace_back(r.group);
        return out;
    }
};

TEST_F(CollectablesTest, OnlyTheAutoCollects) {
    struct Case {
        const char* label;
        const char* pool;
        LayerID toucher;
        // Also the number of announcements expected, since each counted coin is announced once.
        int coinsAdded;
        std::vector<std::string> sounds;
        bool taken;
    };
    const Case cases[] = {
        {"coin by the auto", "Coin", LayerID::Player, 1, {"CoinCollected"}, true},
        {"pickup by the auto", "PowerUp", LayerID::Player, 0, {"PowerUpVariation"}, true},
        {"coin by the magnet", "Coin", LayerID::CoinMagnet, 0, {}, false},
        {"coin by an obstacle", "Coin", LayerID::Obstacle, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Sounds and coins both carry over from case to case: the history is emptied, while the
        // coin count is compared with its value before the case.
        Engine::Audio::ClearHistory();
        const int before = DataManager::CoinsCollected();
        std::vector<std::string> announced;
        // Released before the checks, and in any case declared after `announced`, so the handler
        // cannot outlive the vector it writes to.
        Engine::Subscriptions listening;
        listening +=
            DataManager::OnCoinCollected.Subscribe([&](const std::string& s) { announced.push_back(s); });
        Engine::GameObject* item = Spawn(c.pool, {3, 0, 0});
        Engine::GameObject* toucher = Toucher(ToInt(c.toucher), {3, 0, 0});
        runtime().Step();
        listening.Release();
        EXPECT_EQ(DataManager::CoinsCollected(), before + c.coinsAdded);
        EXPECT_EQ(announced.size(), static_cast<std::size_t>(c.coinsAdded));
        EXPECT_EQ(Sounds(), c.sounds);
        EXPECT_EQ(item->ActiveSelf(), !c.taken);
        // An item that was not taken is still active, and the toucher would reach the next item at
        // the same spot. Both are removed, with a step for the destruction to take effect.
        item->SetActive(false);
        Engine::Destroy(toucher);
        runtime().Step();
    }
}

// Heard through the shipped coin sound: its first note is the one that climbs.
TEST_F(CollectablesTest, TheCoinSoundClimbsThroughARunOfCoinsAndStartsAgainAfterAPause) {
    // The climb is shared by every coin of the process; a test run before this one in the same
    // process may have left a run going at this very game time.
    Collectables::coinStreak = {};
    Calvora::Scenes::DefineSounds();
    Engine::Audio::StopEverything();
    Engine::Audio::SetMuted(false);
    Engine::Audio::SetEffectsVolume(1);
    // With the offline output the test pulls the samples itself through RenderOutput, so what it
    // measures does not depend on a sound device.
    ASSERT_TRUE(Engine::Audio::OpenOfflineOutput());
    const float base = Engine::Audio::Definition("CoinCollected").frequency;
    // Collects one coin and returns the main frequency of what is heard. Each call counts a coin
    // and carries the climb on, so the calls themselves are part of the test.
    const auto coinHeard = [this] {
        Spawn("Coin", {3, 0, 0});
        Engine::GameObject* toucher = Toucher(ToInt(LayerID::Player), {3, 0, 0});
        runtime().Step();
        Engine::Destroy(toucher);
        std::vector<float> out(static_cast<std::size_t>(0.2 * Engine::Audio::kSampleRate));
        Engine::Audio::RenderOutput(out);
        // Skips the first 300 samples and measures the next 2800, which has to lie within the
        // first note. The buffer must therefore hold at least 3100 samples, which 0.2 s does from
        // a rate of 15500 upwards.
        const std::span<const float> firstNote(out.data() + 300, 2800);
        return TestSupport::DominantFrequency(firstNote, 400, 4000);
    };
    std::vector<float> run;
    // Ten frames between coins are short enough for the run to go on.
    for (int i = 0; i < 5; ++i) {
        run.push_back(coinHeard());
        runtime().StepFrames(10);
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
        SCOPED_TRACE(i);
        // Each coin sounds a semitone higher: the fifth, with i = 4, is at 2^(4/12), about 1.26
        // times the base. A semitone is nearly 6 %, so a tolerance of 2 % cannot accept the
        // neighbouring note.
        const float expected = base * std::exp2(static_cast<float>(i) / 12.0f);
        EXPECT_NEAR(run[i], expected, expected * 0.02f);
    }
    runtime().StepFrames(60);  // a second's pause
    EXPECT_NEAR(coinHeard(), base, base * 0.02f);
    // Five coins in the run and one after the pause.
    EXPECT_EQ(DataManager::CoinsCollected(), 6);
    Engine::Audio::CloseOutput();
}

// The touchers stand 0.2 to either side of the coin, so both overlap it in the same step. The
// first contact has to mark the coin as taken before the second is handled.
TEST_F(CollectablesTest, TwoTouchesInOneStepCountOnce) {
    Engine::GameObject* coin = Spawn("Coin", {3, 0, 0});
    Toucher(ToInt(LayerID::Player), {3.2f, 0, 0});
    Toucher(ToInt(LayerID::Player), {2.8f, 0, 0});
    runtime().Step();
    EXPECT_EQ(DataManager::CoinsCollected(), 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"CoinCollected"}));
    EXPECT_FALSE(coin->ActiveSelf());
    // The freed coin is reused for the next request.
    EXPECT_EQ(Spawn("Coin", {8, 0, 0}), coin);
}

TEST_F(CollectablesTest, ScrollWithTheRoadAndLeaveAtTheEdgeWhateverTheirSize) {
    // At 60 frames a second this is half a unit a frame, so the coin goes from −11 to −11.5 and
    // then to −12.
    data->levelSpeed = 30;
    Engine::GameObject* coin = Spawn("Coin", {-11, 0, 0});
    runtime().Step();
    EXPECT_NEAR(coin->Position().x, -11.5f, 1e-4f);
    EXPECT_TRUE(coin->ActiveSelf());
    runtime().Step();
    EXPECT_FALSE(coin->ActiveSelf());  // at −12, the camera width
}

// The game scene's run data may go before the objects that scroll with it; those left neither move
// nor count what they are given.
TEST_F(CollectablesTest, WithoutRunDataTheyStandStillAndACoinCountsNothing) {
    data->levelSpeed = 30;
    Engine::GameObject* coin = Spawn("Coin", {3, 0, 0});
    Engine::GameObject* other = Spawn("Coin", {6, 1, 0});
    // The step after this carries out the destruction. The resting position is read only after it,
    // since the coin may still have moved in that step.
    Engine::Destroy(&data->gameObject());
    runtime().Step();
    ASSERT_FALSE(DataManager::HasRun());
    const Engine::Vector3 left = coin->Position();
    runtime().StepFrames(3);
    EXPECT_EQ(coin->Position(), left);
    std::vector<std::string> announced;
    Engine::Subscriptions listening;
    listening +=
        DataManager::OnCoinCollected.Subscribe([&](const std::string& s) { announced.push_back(s); });
    // The second coin is touched where it now stands. It disappears as usual, but nothing is
    // announced or counted because there is no run to add it to.
    Toucher(ToInt(LayerID::Player), other->Position());
    runtime().Step();
    listening.Release();
    EXPECT_FALSE(other->ActiveSelf());
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(DataManager::CoinsCollected(), 0);
}

TEST_F(CollectablesTest, VanishOnCrashAndGameOverButNotAtPowerDown) {
    struct Case {
        const char* label;
        std::function<void()> event;
        bool coinStays, partStays;
    };
    // A crash clears coins and pickups but leaves the parts, which go only at game over.
    const Case cases[] = {
        {"back to normal", [this] { BecomeForm(PlayerState::Normal); }, true, true},
        {"crash", [] { Player::ChangePlayerState(PlayerState::Dead); }, false, true},
        {"game over", [this] { controller->ChangeGameState(GameState::GameOver); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before may have ended the game, so each one starts again from play.
        controller->ChangeGameState(GameState::InGame);
        Engine::GameObject* coin = Spawn("Coin", {5, 2, 0});
        Engine::GameObject* pickup = Spawn("PowerUp", {6, 2, 0});
        Engine::GameObject* part = Spawn("TaxiPart1", {5, 2, 0});
        c.event();
        EXPECT_EQ(coin->ActiveSelf(), c.coinStays);
        EXPECT_EQ(pickup->ActiveSelf(), c.coinStays);
        EXPECT_EQ(part->ActiveSelf(), c.partStays);
        for (Engine::GameObject* o : {coin, pickup, part}) o->SetActive(false);
    }
}

// A part has two phases. While its body is simulated it falls and ignores the road; touching the
// ground switches the simulation off, and from then on it scrolls at a fixed height.
TEST_F(CollectablesTest, APartFallsUntilItTouchesTheGroundThenScrolls) {
    data->levelSpeed = 30;
    Engine::GameObject* part = Spawn("TaxiPart1", {2, 1, 0});
    auto* body = part->GetComponent<Engine::Rigidbody2D>();
    EXPECT_TRUE(body->Simulated());
    runtime().StepFrames(5);
    EXPECT_EQ(part->Position().x, 2);  // in flight it does not scroll
    EXPECT_LT(part->Position().y, 1);
    ASSERT_TRUE(runtime().StepUntil([&] { return !body->Simulated(); }, 300));
    const Engine::Vector3 rest = part->Position();
    // The part is 0.6 high, so its centre rests at most 0.3 above −3.
    EXPECT_LE(rest.y, -2.7f);  // on the ground's top at −3, within its half height
    runtime().Step();
    EXPECT_NEAR(part->Position().x, rest.x - 0.5f, 1e-4f);
    EXPECT_EQ(part->Position().y, rest.y);
    ASSERT_TRUE(runtime().StepUntil([&] { return !part->ActiveSelf(); }, 300));
    // At half a unit a frame, the two bounds pin the removal to the first frame at or past −17,
    // five units further out than for a coin.
    EXPECT_LE(part->Position().x, -17);
    EXPECT_GT(part->Position().x, -17.5f);

    // Reused, it flies again from where it is placed.
    EXPECT_EQ(Spawn("TaxiPart1", {0, 2, 0}), part);
    // Coming to rest switched the simulation off, so a reused part must have it switched on again
    // or it would hang in the air.
    EXPECT_TRUE(body->Simulated());
    runtime().StepFrames(3);
    EXPECT_EQ(part->Position().x, 0);
    EXPECT_LT(part->Position().y, 2);
}

}  // namespace
