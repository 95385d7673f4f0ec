// Scenery: pieces moving by depth, the layout of the first screen, spawn spacing, the road's
// leapfrog and looks, clouds, the train, draw orders and layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "world/layer_id.h"
#include "world/parallax.h"
#include "world_fixture.h"

namespace {

using namespace WorldTestSupport;
using Calvora::Trundlo::Cloud;
using Calvora::Trundlo::LayerID;
using Calvora::Trundlo::LayerSorting;
using Calvora::Trundlo::Parallax;
using Calvora::Trundlo::ParallaxElements;
using Calvora::Trundlo::SortingOrder;
using Calvora::Trundlo::SortingOrderID;
using Calvora::Trundlo::Train;
using Speed = ParallaxElements::ElementSpeed;

// One activation of a piece: the pool it came from and where it stood at that moment. The log
// keeps these in order, so a test can read it by index or from a saved mark onwards.
struct Seen {
    std::string pool;
    Engine::Vector3 at;
};

// Notes every placement of a scenery piece: new copies and reused ones both become active there.
class Recorder : public Engine::Component {
public:
    Recorder(std::string pool, std::vector<Seen>* log) : pool_(std::move(pool)), log_(log) {}
    // The position is read here, so a piece has to be placed before it is enabled; otherwise the
    // log would hold its previous place. The log itself is borrowed from the fixture.
    void OnEnable() override { log_->push_back({pool_, gameObject().Position()}); }

private:
    std::string pool_;
    std::vector<Seen>* log_;
};

// Each look a little longer than the segments' spacing, so a piece that kept its first width shows.
Engine::Sprite RoadLook(int n) {
    Engine::Sprite s;
    s.name = "Road" + std::to_string(n);
    s.shape = Engine::SpriteShape::Rect;
    // Road0 is 15.32 wide and Road3 is 16.07, while the segments stay 15.32 apart whichever look
    // they wear.
    s.size = {15.32f + 0.25f * static_cast<float>(n), 3.2f};
    return s;
}

// Builds one pool per scenery piece, with a Recorder on each prefab, so a test can check what was
// spawned, where and in which order without reaching into the spawner.
class ParallaxTest : public WorldTest {
protected:
    // Widths of the pieces by kind; a test may change them before Build.
    float buildingWidth = 3, midWidth = 3.5f, monumentWidth = 8, foregroundWidth = 1.5f;

    // Passing false leaves out the Parallax component: the pools exist but nothing spawns by
    // itself, and a test places its pieces by hand.
    void BuildScenery(bool withParallax = true) {
        Build([this, withParallax] {
            auto add = [this](const std::string& name, float width, Speed speed, float ratio) {
                // The inner function copies name, speed and ratio because they are locals of this
                // call; only the fixture is reached through its pointer.
                pools->pools.push_back(MakePool(
                    name, BoxPrefab(name, {width, 2}, [this, name, speed, ratio](Engine::GameObject& r) {
                        auto* e = r.AddComponent<ParallaxElements>();
                        e->elementSpeed = speed;
                        e->speedRatio = ratio;
                        r.AddComponent<Recorder>(name, &seen);
                    })));
            };
            for (int n = 1; n <= 20; ++n)
                add("Building" + std::to_string(n), buildingWidth, Speed::Building, 1);
            for (int n = 1; n <= 10; ++n)
                add("MidBuilding" + std::to_string(n), midWidth, Speed::MidBuilding, 1);
            for (int n = 1; n <= 8; ++n)
                add("Monument" + std::to_string(n), monumentWidth, Speed::Monument, 1);
            for (int n = 1; n <= 7; ++n)
                add("Foreground0" + std::to_string(n), foregroundWidth, Speed::Building, 1);
            add("TarRoad", 15.32f, Speed::Building, 1);
            if (!withParallax) return;
            parallax = Engine::CreateObject("Parallax")->AddComponent<Parallax>();
            parallax->YPos = -1;
            parallax->monumentYPos = -0.4f;
            parallax->minSpawnRate = 40;
            parallax->maxSpawnRate = 80;
            parallax->urban = true;
            parallax->roadSprites = {RoadLook(0), RoadLook(1), RoadLook(2), RoadLook(3)};
        });
        // Set before the first Step, since the layout made in Start is computed from this width.
        data->cameraWidth = 11.9f;
    }

    // The name must begin with the prefix, so "Building" does not pick up "MidBuilding7". Passing
    // a size of the log saved earlier as the start index leaves out everything placed before that
    // moment.
    std::vector<Seen> Of(const std::string& prefix, std::size_t from = 0) const {
        std::vector<Seen> out;
        for (std::size_t i = from; i < seen.size(); ++i)
            if (seen[i].pool.rfind(prefix, 0) == 0) out.push_back(seen[i]);
        return out;
    }
    // Number("MidBuilding12", "MidBuilding") is 12, and "Foreground03" with "Foreground0" gives 3.
    // The prefix is cut by length without being compared, so pass a name already known to begin
    // with it.
    static int Number(const std::string& pool, const std::string& prefix) {
        return std::stoi(pool.substr(prefix.size()));
    }

    // Stays null after BuildScenery(false).
    Parallax* parallax = nullptr;
    std::vector<Seen> seen;
};

// The log is read by index, so the order of the layout is part of the check: monument, two
// buildings, two mid-ground pieces, foreground, three road segments, then the building from the
// first update. Changing that order in the scenery means changing the indices here.
TEST_F(ParallaxTest, TheFirstScreenIsLaidOutFromTheCameraWidth) {
    BuildScenery();
    runtime().Step();  // Start lays out, then the first Update may add a building
    EXPECT_EQ(parallax->minBuildingSpacing, 11);
    EXPECT_EQ(parallax->minMidBuildingSpacing, 11);
    EXPECT_EQ(parallax->maxMidBuildingSpacing, 14);
    ASSERT_GE(seen.size(), 9u);

    EXPECT_EQ(seen[0].pool.rfind("Monument", 0), 0u);
    EXPECT_GE(Number(seen[0].pool, "Monument"), 1);
    EXPECT_LE(Number(seen[0].pool, "Monument"), 4);
    EXPECT_EQ(seen[0].at, (Engine::Vector3{0, -0.4f, 0}));
    // The monument's width of 8 plus a buffer of 10.
    EXPECT_FLOAT_EQ(parallax->monumentSpawnPosition, 18);

    const int first = Number(seen[1].pool, "Building"), second = Number(seen[2].pool, "Building");
    EXPECT_TRUE(first == 2 || first == 3) << first;
    EXPECT_TRUE(second == 6 || second == 7) << second;
    // The two starting buildings stand one camera width apart, at 2 − 11.9 = −9.9 and at 2.
    EXPECT_EQ(seen[1].at, (Engine::Vector3{2 - 11.9f, -1, 0}));
    EXPECT_EQ(seen[2].at, (Engine::Vector3{2, -1, 0}));

    EXPECT_EQ(seen[3].pool.rfind("MidBuilding", 0), 0u);
    EXPECT_EQ(seen[3].at, (Engine::Vector3{-6, -1, 0}));
    EXPECT_EQ(seen[4].at, (Engine::Vector3{1, -1, 0}));
    EXPECT_GE(parallax->midBuildingSpawnRate, 40);
    EXPECT_LE(parallax->midBuildingSpawnRate, 80);

    EXPECT_EQ(seen[5].pool.rfind("Foreground0", 0), 0u);
    EXPECT_EQ(seen[5].at, (Engine::Vector3{31.9f, -5, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[6 + static_cast<std::size_t>(i)].pool, "TarRoad");
        // For i = 0, 1, 2 this gives −15.32, 0 and 15.32, so the middle segment is centred on the
        // origin.
        EXPECT_EQ(seen[6 + static_cast<std::size_t>(i)].at,
                  (Engine::Vector3{15.32f * static_cast<float>(i - 1), -5, 0}));
    }
    EXPECT_EQ(parallax->previousRoad->Position().x, -15.32f);
    EXPECT_EQ(parallax->nextRoad->Position().x, 15.32f);

    // The gap starts at 0, so the first update places a building as soon as the starting one
    // (at x 2, width 3) is left of 11.9 − 3 − 3: at once.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[9].at, (Engine::Vector3{11, -1, 0}));
}

TEST_F(ParallaxTest, BuildingsAndMidGroundKeepTheirSpawnRules) {
    BuildScenery();
    runtime().Step();
    data->levelSpeed = 14;
    // Taken after the first step, so the starting layout, which follows other rules, stays out of
    // the checks below.
    const std::size_t mark = seen.size();
    // A minute at 60 frames a second: at speed 14 the buildings travel 840 units, enough for many
    // random draws.
    runtime().StepFrames(60 * 60);

    std::set<float> midXs;
    for (const Seen& s : Of("MidBuilding", mark)) midXs.insert(s.at.x);
    // Comparing whole sets checks two things: nothing appears outside these places, and each of
    // them does turn up. The spacing range 11 to 14 therefore yields whole numbers with the upper
    // end left out.
    EXPECT_EQ(midXs, (std::set<float>{11, 12, 13}));

    std::vector<int> numbers;
    for (const Seen& s : Of("Building", mark)) {
        EXPECT_EQ(s.at, (Engine::Vector3{11, -1, 0}));
        numbers.push_back(Number(s.pool, "Building"));
    }
    ASSERT_GT(numbers.size(), 20u);
    // Only neighbours in the sequence must differ; the same building may return later.
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_NE(numbers[i], numbers[i - 1]);
}

TEST_F(ParallaxTest, RuralStretchesDrawTheirOwnBuildings) {
    BuildScenery();
    runtime().Step();
    // Changed after the first step, so the starting buildings were still chosen with urban set;
    // the mark below excludes them.
    parallax->urban = false;
    // The 300 frames below last 5 seconds and move the road 70 units, against 137.88 for nine
    // segments of 15.32.
    data->levelSpeed = 14;
    const std::size_t mark = seen.size();
    // Short of a road stretch (9 segments), so the stretch stays rural throughout.
    runtime().StepFrames(300);
    // Without this the loop would pass even if no building had been spawned.
    ASSERT_FALSE(Of("Building", mark).empty());
    for (const Seen& s : Of("Building", mark)) {
        EXPECT_GE(Number(s.pool, "Building"), 15);
        EXPECT_LE(Number(s.pool, "Building"), 20);
    }
}

TEST_F(ParallaxTest, RoadSegmentsLeapfrogAndEveryNinthStartsANewStretch) {
    BuildScenery();
    runtime().Step();
    // One unit a frame, so 19 leapfrogs take roughly 19 × 15.32 = 291 frames, well within the
    // limit of 2000.
    data->levelSpeed = 60;
    // The three objects are held directly, so the watch below does not depend on which of them is
    // previous, current or next at a given time.
    Engine::GameObject* roads[] = {parallax->previousRoad, parallax->currentRoad, parallax->nextRoad};
    float last[3];
    for (int i = 0; i < 3; ++i) last[i] = roads[i]->Position().x;
    std::vector<std::string> looks;
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            for (int i = 0; i < 3; ++i) {
                const float x = roads[i]->Position().x;
                // Road only drifts left, so a larger x than in the last frame means this segment
                // has just jumped to the front.
                if (x > last[i]) {
                    const auto* renderer = roads[i]->GetComponent<Engine::SpriteRenderer>();
                    looks.push_back(renderer->sprite.name);
                    // Its new look's width decides when it has left.
                    EXPECT_EQ(roads[i]->GetComponent<ParallaxElements>()->Width(), renderer->Bounds().size.x);
                }
                last[i] = x;
            }
            // The three segments always tile the road end to end.
            std::vector<float> xs{last[0], last[1], last[2]};
            // Sorted because each leapfrog changes which segment is leftmost.
            std::sort(xs.begin(), xs.end());
            EXPECT_NEAR(xs[1] - xs[0], 15.32f, 1e-3f);
            EXPECT_NEAR(xs[2] - xs[1], 15.32f, 1e-3f);
            // 1 + 8 + 1 + 8 + 1 moves: two full stretches and the start of a third.
            return looks.size() >= 19;
        },
        2000));
    // Moves 1, 10 and 19 begin a stretch and show Road3 or Road1; the eight moves after a start
    // all show the same look, Road0 in one stretch and Road2 in the next.
    std::vector<std::string> expected{"Road3"};
    expected.insert(expected.end(), 8, "Road0");
    expected.push_back("Road1");
    expected.insert(expected.end(), 8, "Road2");
    expected.push_back("Road3");
    EXPECT_EQ(looks, expected);
    // Road pieces are moved, never handed back and asked for again.
    EXPECT_EQ(pools->Find("TarRoad")->pooledObject.size(), 3u);
}

TEST_F(ParallaxTest, AMonumentIsFollowedOnceItIsHalfItsSpacingLeftOfTheOrigin) {
    BuildScenery();
    runtime().Step();
    data->levelSpeed = 30;
    Engine::GameObject* first = parallax->previousMonument;
    // The scenery checks before its pieces move each frame: the x it saw, and the one before.
    float seenX = first->Position().x, earlier = seenX;
    ASSERT_TRUE(runtime().StepUntil(
        [&] {
            // Returning before the update below keeps seenX at the value the scenery tested when
            // it spawned the follower. At speed 30 a monument moves 0.1 a frame, so the two values
            // pin the threshold to within that step.
            if (parallax->previousMonument != first) return true;
            earlier = seenX;
            seenX = first->Position().x;
            return false;
        },
        5000));
    // Width 8 plus the buffer of 10: the next comes once the last is left of −9, not before.
    EXPECT_LT(seenX, -9);
    EXPECT_GE(earlier, -9);
    // The exact comparison works because the run stops on the very frame the follower appears,
    // before it has moved.
    EXPECT_EQ(parallax->previousMonument->Position(), (Engine::Vector3{11.9f, -0.4f, 0}));
}

TEST_F(ParallaxTest, PiecesMoveByDepthAndLeaveAFullWidthPastTheEdge) {
    struct Case {
        Speed speed;
        float ratio;
        float perSecondAt30;
    };
    // Depth scales the level speed by 1 for buildings and the train, 0.5 for the mid-ground and
    // 0.2 for monuments, and the ratio multiplies that: the mid-ground with ratio 2 gives 30 × 0.5
    // × 2 = 30.
    const Case cases[] = {{Speed::Building, 1, 30},    {Speed::MidBuilding, 1, 15}, {Speed::Monument, 1, 6},
                          {Speed::Building, 0.5f, 15}, {Speed::MidBuilding, 2, 30}, {Speed::Train, 1, 30}};
    // No Parallax here, so the only pieces about are those placed by the test.
    BuildScenery(false);
    runtime().Step();
    data->cameraWidth = 12;
    data->levelSpeed = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.speed) * 100 + static_cast<int>(c.ratio * 10));
        auto* piece = dynamic_cast<ParallaxElements*>(PoolManager::Instantiate("Building1", {0, -1, 0}));
        ASSERT_NE(piece, nullptr);
        // Set for every case, since a piece handed back by the previous round may be the one
        // received here.
        piece->elementSpeed = c.speed;
        piece->speedRatio = c.ratio;
        runtime().StepFrames(20);
        // Twenty frames are a third of a second, so the fastest cases reach −10 and none gets to
        // the edge at −15.
        EXPECT_NEAR(piece->gameObject().Position().x, -c.perSecondAt30 / 3, 1e-3f);
        piece->PoolDestroy();
    }
    // Width 3: gone at or below −15.
    auto* piece = PoolManager::Instantiate("Building1", {-14, -1, 0});
    runtime().Step();
    EXPECT_TRUE(piece->IsAlive());
    runtime().Step();
    EXPECT_FALSE(piece->IsAlive());
}

TEST_F(ParallaxTest, CloudsWrapAroundAtTheirOwnSpeed) {
    Cloud* cloud = nullptr;
    Build([&] {
        Engine::GameObject* o = Engine::CreateObject("Cloud");
        Engine::Sprite s;
        s.shape = Engine::SpriteShape::Cloud;
        s.size = {4, 1.5f};
        o->AddComponent<Engine::SpriteRenderer>(s);
        o->SetPosition({-13, 3.5f, 0});
        cloud = o->AddComponent<Cloud>();
        cloud->speed = 30;
    });
    data->cameraWidth = 12;
    data->levelSpeed = 0;  // clouds ignore the world's speed
    runtime().Step();
    EXPECT_FLOAT_EQ(cloud->spriteWidth, 4);
    // 30 units a second is half a unit a frame, from −13 to −13.5.
    EXPECT_NEAR(cloud->gameObject().Position().x, -13.5f, 1e-4f);
    EXPECT_EQ(cloud->gameObject().Position().y, 3.5f);
    runtime().Step();  // reaches −14, that is −2 − 12
    // Half the cloud's width plus the camera width is 2 + 12 = 14, so it leaves at −14 and
    // re-enters at 14 with its height kept.
    EXPECT_EQ(cloud->gameObject().Position(), (Engine::Vector3{14, 3.5f, 0}));
}

TEST_F(ParallaxTest, TheTrainWaitsThenRunsAtTwiceTheWorldSpeedAndComesBack) {
    struct Case {
        int coaches;
        std::vector<float> offsets;  // piece x relative to the engine
    };
    // The count includes the engine, so 1 is an engine alone and 3 is an engine with two coaches.
    // The shorter train comes first, which the return check at the end relies on.
    const Case cases[] = {{1, {0}}, {3, {0, 4.87f, 9.37f}}};
    std::vector<Train*> trains;
    Build([&] {
        for (const Case& c : cases) {
            auto* train = Engine::CreateObject("Train")->AddComponent<Train>();
            train->engine = BoxPrefab("Engine", {4.6f, 1.5f}, {});
            train->coach = BoxPrefab("Coach", {4.3f, 1.4f}, {});
            train->minCoachCount = c.coaches;
            // The upper bound is exclusive: 3 to 4 can only give 3, which takes the chance out of
            // the test.
            train->maxCoachCount = c.coaches + 1;
            train->spawnInterval = 100;
            trains.push_back(train);
        }
    });
    data->cameraWidth = 12;
    runtime().Step();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        Train* train = trains[k];
        SCOPED_TRACE(c.coaches);
        ASSERT_EQ(train->train.size(), static_cast<std::size_t>(c.coaches));
        EXPECT_EQ(train->train[0]->Name(), "Engine(Clone)");
        EXPECT_EQ(train->startPos, (Engine::Vector3{15, -2.6f, 0}));
        // 19 for the lone engine and 27 for three pieces.
        EXPECT_FLOAT_EQ(train->trainLength, 3 + 12 + 4.0f * static_cast<float>(c.coaches));
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(train->train[i]->Parent(), &train->gameObject());
            EXPECT_NEAR(train->train[i]->Position().x - 15, c.offsets[i], 1e-4f);
        }
    }

    data->levelSpeed = 30;
    runtime().StepFrames(3);  // speed-sum 90 of 100: still waiting
    for (Train* train : trains) EXPECT_EQ(train->gameObject().Position(), train->startPos);
    runtime().Step();  // 120 > 100: it runs, a unit a frame
    for (Train* train : trains) EXPECT_NEAR(train->gameObject().Position().x, 14, 1e-3f);
    // Both trains run during each wait. The shorter one is back when the longer is near −20, still
    // short of −27, so the longer one's crossing is yet to come when its turn starts.
    for (Train* train : trains) {
        SCOPED_TRACE(train->train.size());
        bool passed = false;  // its front went beyond −trainLength before it came back
        ASSERT_TRUE(runtime().StepUntil(
            [&] {
                passed = passed || train->gameObject().Position().x < -train->trainLength;
                return train->gameObject().Position() == train->startPos;
            },
            600));
        EXPECT_TRUE(passed);
        // The sum of speeds starts again from zero, so the train waits its full interval before
        // the next run.
        EXPECT_EQ(train->lastSpawnedTime, 0);
    }
}

TEST_F(ParallaxTest, DrawOrdersAndLayersAreApplied) {
    struct Case {
        SortingOrderID order;
        int value;
    };
    const Case orders[] = {{SortingOrderID::Monuments, 10}, {SortingOrderID::MidGround, 11},
                           {SortingOrderID::Train, 12},     {SortingOrderID::Buildings, 13},
                           {SortingOrderID::Road, 14},      {SortingOrderID::Obstacles, 15},
                           {SortingOrderID::Player, 16},    {SortingOrderID::Collectables, 17},
                           {SortingOrderID::ForeGround, 18}};
    struct LayerCase {
        LayerID layer;
        int value;
    };
    const LayerCase layers[] = {
        {LayerID::Ground, 9},   {LayerID::Player, 10},   {LayerID::Coin, 11},
        {LayerID::PowerUp, 12}, {LayerID::Obstacle, 13}, {LayerID::CoinMagnet, 14},
        {LayerID::Horn, 15},    {LayerID::Sky, 16},      {LayerID::LargeObstacle, 17}};
    std::vector<Engine::SpriteRenderer*> renderers;
    std::vector<Engine::GameObject*> layered;
    Build([&] {
        for (const Case& c : orders) {
            Engine::GameObject* o = Engine::CreateObject("Drawn");
            renderers.push_back(o->AddComponent<Engine::SpriteRenderer>());
            auto* s = o->AddComponent<SortingOrder>();
            s->sortingID = c.order;
            // Odd values go to "World" and even ones to "Default", so both names are exercised;
            // the check below uses the same rule.
            s->sortingLayer = c.value % 2 ? "World" : "Default";
        }
        for (const LayerCase& c : layers) {
            Engine::GameObject* o = Engine::CreateObject("Layered");
            o->AddComponent<LayerSorting>()->layer = c.layer;
            layered.push_back(o);
        }
    });
    // Checked before any Step: draw orders must already be applied when Build returns, though not
    // while the component is being added, as its fields are filled in after that. Layers are
    // checked only after the first step.
    for (std::size_t i = 0; i < std::size(orders); ++i) {
        EXPECT_EQ(renderers[i]->sortingOrder, orders[i].value);
        EXPECT_EQ(renderers[i]->sortingLayerName, orders[i].value % 2 ? "World" : "Default");
    }
    runtime().Step();
    for (std::size_t i = 0; i < std::size(layers); ++i) EXPECT_EQ(layered[i]->Layer(), layers[i].value);
}

}  // namespace
