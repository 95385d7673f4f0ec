// The gadget bar, the magnet, the horn and the camera shake.
#include "player_fixture.h"

namespace PlayerTestSupport {
namespace {

// A bar on its own in a scene with the flow core, draining at one unit a frame.
class GadgetBarTest : public TestSupport::EngineTest {
protected:
    // Loads a scene with just the flow core and one bar, then brings it to a known point: speed 10
    // and nothing drained yet. The scene callback copies its arguments because it runs when the
    // scene loads.
    void Build(int segments, float maxReduceRate) {
        runtime().RegisterScene("Bar", [=, this] {
            Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
            GameObject* core = Engine::CreateObject("GameCore");
            controller = core->AddComponent<GameController>();
            data = core->AddComponent<DataManager>();
            GameObject* object = Engine::CreateObject("GadgetBar");
            // The segments exist before the bar is added, so its children are there however early
            // it looks for them.
            for (int i = 0; i < segments; ++i) Engine::CreateObject("Segment" + std::to_string(i), object);
            bar = object->AddComponent<GadgetBar>();
            bar->maxReduceRate = maxReduceRate;
        });
        runtime().LoadSceneNow("Bar");
        runtime().Step();  // the run data zeroes the speed before its first frame
        data->levelSpeed = 10;
        // The first step may already have moved the rate, and the tests count their frames from
        // zero.
        bar->reduceRate = 0;
    }
    // Reads each segment's own flag in fillBar order. That flag does not follow the parent, so the
    // pattern can still be compared after the bar has switched itself off.
    std::vector<bool> Lit() const {
        std::vector<bool> lit;
        for (GameObject* s : bar->fillBar) lit.push_back(s->ActiveSelf());
        return lit;
    }

    GameController* controller = nullptr;
    DataManager* data = nullptr;
    GadgetBar* bar = nullptr;
};

// One checkpoint while a bar drains. Checkpoints build on each other within a case.
struct DrainStep {
    int frames;  // since the previous step
    bool active;
    int total;
    std::vector<bool> lit;
};

TEST_F(GadgetBarTest, SegmentsGoOutOneByOneAndTheEmptyBarSwitchesItselfOff) {
    struct Case {
        int segments;
        std::vector<DrainStep> steps;
    };
    // At 1 a frame against a limit of 3, a segment goes out on every 4th frame.
    const Case cases[] = {
        {1, {{3, true, 1, {true}}, {1, false, 1, {true}}}},
        {3,
         {{3, true, 3, {true, true, true}},
          {1, true, 2, {true, true, false}},
          {4, true, 1, {true, false, false}},
          {4, false, 3, {true, false, false}}}},
    };
    // With three segments the checks fall after frames 3, 4, 8 and 12. On frame 12 the last
    // segment is due, but it stays lit: the bar object goes inactive instead and the count is back
    // at 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        Build(c.segments, 3);
        ASSERT_EQ(bar->TotalBarCount(), c.segments);
        for (const DrainStep& step : c.steps) {
            runtime().StepFrames(step.frames);
            EXPECT_EQ(bar->gameObject().ActiveSelf(), step.active);
            EXPECT_EQ(bar->TotalBarCount(), step.total);
            EXPECT_EQ(Lit(), step.lit);
        }
        // The count is already full again here, but with three segments two are still dark, so the
        // lit pattern is what shows that Reset relights them.
        bar->gameObject().SetActive(true);
        bar->Reset();
        EXPECT_EQ(bar->TotalBarCount(), c.segments);
        EXPECT_EQ(bar->reduceRate, 0);
        EXPECT_EQ(Lit(), std::vector<bool>(static_cast<std::size_t>(c.segments), true));
        Restart();
    }
}

TEST_F(GadgetBarTest, PauseAndAStoppedWorldHoldTheBar) {
    Build(2, 3);
    // Two segments would be gone after 8 running frames, so 10 paused frames are enough to expose
    // a bar that keeps draining.
    controller->ChangeGameState(GameState::Paused);
    runtime().StepFrames(10);
    EXPECT_EQ(bar->TotalBarCount(), 2);
    controller->ChangeGameState(GameState::CountDown);
    runtime().StepFrames(10);
    EXPECT_EQ(bar->TotalBarCount(), 2) << "the resume countdown still holds it";
    controller->ChangeGameState(GameState::InGame);
    runtime().StepFrames(4);
    EXPECT_EQ(bar->TotalBarCount(), 1);

    // Twenty frames would be far more than the 4 the last segment needs, so a bar that ignored the
    // speed would have switched itself off by now.
    data->levelSpeed = 0;
    runtime().StepFrames(20);
    EXPECT_EQ(bar->TotalBarCount(), 1);
    EXPECT_TRUE(bar->gameObject().ActiveSelf());
}

TEST_F(PlayerTest, EmptiedGadgetBarEndsTheGadgetForm) {
    // Has to be set before StartRun, whose Build hands the tunables to the player scene.
    tunables.maxReduceRate = 3;
    for (PlayerState form : {PlayerState::ScareCrow, PlayerState::Magnet, PlayerState::Horn}) {
        SCOPED_TRACE(Name(form));
        Util::Seed(SeedFirst(form));
        StartRun();
        TakePowerUp();
        runtime().StepFrames(20);
        EXPECT_EQ(built.gadgetBar->TotalBarCount(), tunables.gadgetSegments) << "no drain while transforming";
        EXPECT_EQ(built.gadgetBar->reduceRate, 0);
        FinishTransformation();
        // Drops the events of the pickup, so the list below holds only the return to Normal.
        events.clear();

        ASSERT_TRUE(runtime().StepUntil([this] { return player->playerState == PlayerState::Normal; }, 600));
        EXPECT_EQ(events, (std::vector<std::string>{"form Normal"}));
        EXPECT_FALSE(built.gadgetBar->gameObject().ActiveSelf());
        EXPECT_FALSE(player->OnGadget());
        // Both gadget objects are checked for every form, so one left on by another form's path
        // fails too.
        EXPECT_FALSE(built.coinMagnet->ActiveSelf());
        EXPECT_FALSE(built.horn->ActiveSelf());
        // Each of these three forms has a single debris pool, so one living copy is its whole set.
        EXPECT_EQ(AliveCopies(Name(form) + "Part1"), 1);
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, NextGadgetFormStartsWithAFullBar) {
    tunables.maxReduceRate = 3;
    // Relies on the enum order: no form that lacks a gadget may have a value above ScareCrow.
    const auto isGadget = [](int form) { return form >= static_cast<int>(PlayerState::ScareCrow); };
    Util::Seed(SeedFirst(PlayerState::Magnet));
    StartRun();
    // A copy of the order, taken before the first pickup. Entry 0 is Magnet, so the search below
    // starts at 1, and it must end because ScareCrow and Horn are still among the other six.
    const std::array<int, 7> bag = player->PowerUpContainerArray();
    TakePowerUp();
    FinishTransformation();
    ASSERT_TRUE(runtime().StepUntil([this] { return player->playerState == PlayerState::Normal; }, 600));
    // Forms up to the next gadget one end on an obstacle.
    for (std::size_t i = 1; !isGadget(bag[i]); ++i) {
        TakePowerUp();
        FinishTransformation();
        // The hit brings the auto back to Normal, so the next pickup starts from the same state as
        // the first.
        HitObstacle();
        ASSERT_EQ(player->playerState, PlayerState::Normal);
    }
    // The transformation is deliberately not finished: the bar does not drain during it, so a full
    // count here means it was refilled at the pickup.
    TakePowerUp();
    ASSERT_TRUE(isGadget(player->powerUpIndex));
    EXPECT_TRUE(built.gadgetBar->gameObject().ActiveSelf());
    EXPECT_EQ(built.gadgetBar->TotalBarCount(), tunables.gadgetSegments);
    for (GameObject* segment : built.gadgetBar->fillBar)
        EXPECT_TRUE(segment->ActiveSelf()) << segment->Name();
}

// Where a coin is put relative to the auto, and whether the magnet should fetch it.
struct ReachCase {
    Vector3 offset;
    bool pulled;
};

TEST_F(PlayerTest, MagnetPullsInTheCoinsItReaches) {
    // The first two coins lie about 3.6 and 3.9 units away on either side of the auto, the last
    // one 8 units ahead.
    const ReachCase cases[] = {{{3, 2, 0}, true}, {{-2.5f, 3, 0}, true}, {{8, 0, 0}, false}};
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.offset.x);
        StartRunAs(PlayerState::Magnet);
        ASSERT_TRUE(runtime().StepUntil([this] { return player->isGrounded; }, 240));
        data->levelSpeed = 0;  // only the magnet moves the coin
        const Vector3 placed = AutoPosition() + c.offset;
        GameObject* coin = Spawn("Coin", placed)->GetSceneObject();
        const bool collected = runtime().StepUntil([coin] { return !coin->ActiveSelf(); }, 40);
        EXPECT_EQ(collected, c.pulled);
        // The second case expects 1 again rather than 2, so the coin count has to start afresh
        // between cases.
        EXPECT_EQ(DataManager::CoinsCollected(), c.pulled ? 1 : 0);
        if (!c.pulled) {
            // Exact equality works because the world stands still: a coin out of reach must not
            // move at all.
            EXPECT_EQ(coin->Position(), placed);
        }
        EXPECT_EQ(player->playerState, PlayerState::Magnet);
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, HornBlowsRoadObstaclesAwayButNotOverheadOnes) {
    struct Case {
        const char* pool;
        bool blown;
    };
    // Both pools have the same component and box. Only their layers differ, Obstacle against
    // LargeObstacle, so the layer decides what the horn blows away.
    for (const Case c : {Case{"Barricade", true}, Case{"BannerBoard", false}}) {
        SCOPED_TRACE(c.pool);
        StartRunAs(PlayerState::Horn);
        data->levelSpeed = 0;
        Engine::Audio::ClearHistory();
        const Vector3 at = AutoPosition() + Vector3{5, 0, 0};
        GameObject* obstacle = Spawn(c.pool, at)->GetSceneObject();
        // A single step must be enough for the horn to notice the obstacle and sound.
        runtime().Step();
        EXPECT_EQ(Played("Horn"), c.blown ? 1 : 0);
        const bool gone = runtime().StepUntil([obstacle] { return !obstacle->ActiveSelf(); }, 90);
        EXPECT_EQ(gone, c.blown);
        // A blown obstacle is switched off at one fixed point, while an overhead one must still be
        // exactly where it was put after all 90 frames.
        EXPECT_EQ(obstacle->Position(), (c.blown ? Vector3{13, 5, 0} : at));
        EXPECT_EQ(player->playerState, PlayerState::Horn);
        Restart();
        events.clear();
    }
}

TEST_F(PlayerTest, CameraShakeRunsOnceAtATimeAndPutsTheCameraBack) {
    Build();
    runtime().Step();
    GameObject& cameraObject = built.cameraShake->gameObject();
    const Vector3 rest = cameraObject.Position();

    CameraShake::Camerashake(0.2f, 0.4f);
    EXPECT_TRUE(built.cameraShake->isShaking);
    CameraShake::Camerashake(5, 2);  // ignored: it neither restarts nor extends the running one
    bool moved = false;
    float furthest = 0;
    const bool ended = runtime().StepUntil(
        [&] {
            // Measured before the end is tested, so the frame in which the shake stops counts as
            // well.
            const Vector3 d = cameraObject.Position() - rest;
            furthest = std::max({furthest, std::abs(d.x), std::abs(d.y)});
            moved = moved || d != Vector3{};
            return !built.cameraShake->isShaking;
        },
        60);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(moved);
    EXPECT_LE(furthest, 0.4f + 1e-4f) << "the later, stronger request was ignored";
    // Exact equality, so even a small leftover offset fails.
    EXPECT_EQ(cameraObject.Position(), rest);

    CameraShake::Camerashake(0.1f, 0.1f);
    EXPECT_TRUE(built.cameraShake->isShaking) << "a new shake starts once the last has ended";
}

TEST_F(PlayerTest, NarrowScreenZoomsTheCameraOutBeforeTheFirstFrame) {
    struct Case {
        float aspect;
        float orthographicSize;
    };
    // Camera width is size x aspect + 2: 10.9 and 11.3 for size 5.
    for (const Case c : {Case{16.0f / 9.0f, 6.5f}, Case{1.86f, 5}, Case{2.2f, 5}}) {
        SCOPED_TRACE(c.aspect);
        // The scene callback reads the fixture's aspect, so it must be set before Build.
        aspect = c.aspect;
        Build();
        // Read before the step that zooms. At 16:9 the width is about 10.9, and measuring again at
        // size 6.5 would give about 13.6.
        const float width = DataManager::CameraWidth();
        runtime().Step();
        EXPECT_FLOAT_EQ(camera->orthographicSize, c.orthographicSize);
        EXPECT_FLOAT_EQ(DataManager::CameraWidth(), width) << "the width is not measured again";
        Restart();
    }
}

}  // namespace
}  // namespace PlayerTestSupport
