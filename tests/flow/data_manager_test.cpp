/*
 * Drives a loaded run frame by frame and checks its coins, distance, speed and events. Most tests
 * share one order: Load() builds the run, one Step() lets it start, and OnCountDown() gives the
 * level its speed, after which each step adds distance. Every 25 km passed raises the speed by
 * one, and the whole kilometres and the coins add up to the score. Some tests write the run's
 * fields directly to place it right at a boundary.
 */
#include <gtest/gtest.h>

#include "flow_fixture.h"

namespace FlowTest {
namespace {

using DataManagerTest = FlowFixture;

TEST(WholeKmTest, HalvesGoToTheEvenNeighbour) {
    // The halves here are exact in a float, so they are true ties: 12.5 gives 12 but 13.5 gives
    // 14, where plain rounding up would give 13 and 14.
    const std::pair<float, int> cases[] = {{0.5f, 0},  {1.5f, 2},  {2.5f, 2},     {12.5f, 12}, {13.5f, 14},
                                           {0.49f, 0}, {0.51f, 1}, {99.99f, 100}, {0, 0}};
    for (auto [km, whole] : cases) EXPECT_EQ(DataManager::WholeKm(km), whole) << km;
}

TEST_F(DataManagerTest, OutsideARunTheStandInRestsAndForgetsWhatIsWritten) {
    ASSERT_FALSE(DataManager::HasRun());
    int announced = 0;
    Engine::Subscriptions listening;
    listening += DataManager::OnCoinCollected.Subscribe([&](const std::string&) { ++announced; });
    listening += DataManager::OnKMSChanged.Subscribe([&](const std::string&) { ++announced; });
    DataManager::Current().SetLevelSpeed(14);
    DataManager::Current().normalGameSpeed = 20;
    DataManager::SetCoinsCollected(5);
    DataManager::SetKmsTravelled(3);
    // The handlers refer to a local counter while the events are static, so they are dropped
    // before the counter goes out of scope.
    listening.Release();
    EXPECT_EQ(announced, 0);
    const DataManager& resting = DataManager::Current();
    EXPECT_EQ(resting.LevelSpeed(), 0);
    // The 20 went straight into a field of the object Current() returned, not through a setter,
    // and must still be gone when Current() is asked again.
    EXPECT_EQ(resting.normalGameSpeed, 0);
    EXPECT_EQ(resting.powerupGameSpeed, 0);
    EXPECT_EQ(DataManager::CameraWidth(), 0);
    EXPECT_EQ(DataManager::CoinsCollected(), 0);
    EXPECT_EQ(DataManager::KmsTravelled(), 0);
    EXPECT_EQ(DataManager::CoinWaveData(), nullptr);
    EXPECT_EQ(DataManager::ObstacleData(), nullptr);

    Load();
    // With a run loaded, Current() is the real instance, and the write of 14 that was lost above
    // now stays.
    EXPECT_EQ(&DataManager::Current(), DataManager::_instance);
    DataManager::Current().SetLevelSpeed(14);
    EXPECT_EQ(data().levelSpeed, 14);
}

TEST_F(DataManagerTest, CameraWidthIsHalfTheViewPlusAMargin) {
    Load();
    // 5 * 16 / 9 is about 8.89, half the view; the margin of 2 makes it about 10.89.
    EXPECT_FLOAT_EQ(DataManager::CameraWidth(), 5 * 16.0f / 9.0f + 2);
}

TEST_F(DataManagerTest, SpeedScheduleOfAnUninterruptedRun) {
    Load();
    runtime().Step();
    countDown->OnCountDown();
    ASSERT_EQ(data().levelSpeed, 14);
    // Advance frame by frame, checking speed against the distance at every threshold.
    float lastKm = 0;
    int frames = 0;
    // The frame limit turns a distance that stops growing into a failed check after the loop
    // instead of an endless test.
    while (DataManager::KmsTravelled() < 460 && frames < 100000) {
        runtime().Step();
        ++frames;
        const float km = DataManager::KmsTravelled();
        // The small offset keeps a distance of exactly 25 at 0 crossed thresholds, while 25.1
        // counts as 1.
        const int crossed = static_cast<int>((km - 1e-4f) / 25);  // thresholds strictly below km
        // Speeds are compared only in the frame that passes a threshold, so the rise is due in
        // that same frame and not one later.
        if (static_cast<int>((lastKm - 1e-4f) / 25) == crossed) {
            lastKm = km;
            continue;
        }
        lastKm = km;
        EXPECT_EQ(data().normalGameSpeed, 14 + crossed) << "at " << km << " km";
        // Only the level speed is capped: past 425 km 17 thresholds are crossed, so the normal
        // speed is 31 and the level speed 30.
        EXPECT_EQ(data().levelSpeed, std::min(14 + crossed, 30)) << "at " << km << " km";
    }
    EXPECT_GE(DataManager::KmsTravelled(), 460);
    EXPECT_EQ(data().levelSpeed, 30);
    EXPECT_EQ(data().normalGameSpeed, 14 + 18);
}

TEST_F(DataManagerTest, TheDistanceIsAnnouncedOncePerWholeKm) {
    // A fresh run and a continued one: each whole km is told once, from the run's first value on.
    const struct {
        bool continued;
        int startKm;
    } cases[] = {{false, 0}, {true, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startKm);
        Engine::PlayerPrefs::SetInt(DataManager::kKmsKey, c.startKm);
        continued = c.continued;
        std::vector<std::string> announced;
        Engine::Subscriptions listening;
        listening +=
            DataManager::OnKMSChanged.Subscribe([&](const std::string& k) { announced.push_back(k); });
        Load();
        runtime().Step();
        countDown->OnCountDown();
        int frames = 0;
        // The loop ends just past 3.7 km, which rounds up to 4. From 40 km the announcements are
        // therefore 40, 41, 42, 43 and 44.
        while (DataManager::KmsTravelled() < static_cast<float>(c.startKm) + 3.7f && frames++ < 1000)
            runtime().Step();
        listening.Release();
        std::vector<std::string> expected;
        for (int km = c.startKm; km <= c.startKm + 4; ++km) expected.push_back(std::to_string(km));
        EXPECT_EQ(announced, expected);
    }
}

TEST_F(DataManagerTest, ExactlyTheThresholdDoesNotCrossIt) {
    Load();
    runtime().Step();
    data().kmsTravelled = 25.0f;
    // A level speed of 0 keeps the distance from moving during the step, so it is compared with
    // the limit at exactly 25.
    data().levelSpeed = 0;
    runtime().Step();
    EXPECT_EQ(data().maxKMSLimit, 25);
    EXPECT_EQ(data().normalGameSpeed, 14);
    data().levelSpeed = 14;
    runtime().Step();
    EXPECT_EQ(data().maxKMSLimit, 50);
    EXPECT_EQ(data().normalGameSpeed, 15);
    EXPECT_EQ(data().levelSpeed, 15);
}

// A restored distance does not jump to its final speed. The limit moves on by 25 and the speed by
// one in each frame: 50 and 15, then 75 and 16, then 100 and 17.
TEST_F(DataManagerTest, AContinuedRunCatchesUpOneThresholdPerFrame) {
    Engine::PlayerPrefs::SetInt(DataManager::kCoinsKey, 9);
    Engine::PlayerPrefs::SetInt(DataManager::kKmsKey, 100);
    continued = true;
    Load();
    runtime().Step();  // Start restores, then the first Update crosses 25
    EXPECT_EQ(DataManager::CoinsCollected(), 9);
    const float expected[] = {50, 75, 100, 100};
    const int speeds[] = {15, 16, 17, 18};
    EXPECT_EQ(data().maxKMSLimit, expected[0]);
    EXPECT_EQ(data().levelSpeed, speeds[0]);
    for (int i = 1; i < 3; ++i) {
        runtime().Step();
        EXPECT_EQ(data().maxKMSLimit, expected[i]) << i;
        EXPECT_EQ(data().levelSpeed, speeds[i]) << i;
    }
    // At 100 km plus this frame's step, the distance is past 100: the next threshold follows.
    runtime().Step();
    EXPECT_GT(DataManager::KmsTravelled(), 100);
    EXPECT_EQ(data().maxKMSLimit, 125);
    // After the countdown the run must go on at the speed it caught up to, 18 after four
    // thresholds, and not fall back to 14.
    countDown->OnCountDown();
    EXPECT_EQ(data().levelSpeed, data().normalGameSpeed);
}

TEST_F(DataManagerTest, ACoinChangesTheScoreOnlyAtTheNextDistanceWrite) {
    Load();
    runtime().Step();
    std::vector<std::string> coins;
    Engine::Subscriptions listening;
    listening += DataManager::OnCoinCollected.Subscribe([&](const std::string& c) { coins.push_back(c); });
    DataManager::SetCoinsCollected(DataManager::CoinsCollected() + 1);
    listening.Release();
    EXPECT_EQ(coins, (std::vector<std::string>{"1"}));
    EXPECT_EQ(GameController::Score(), 0);
    // The step writes the distance, and that write adds up the score: 1 coin and 0 km give 1.
    runtime().Step();
    EXPECT_EQ(GameController::Score(), 1);
}

TEST_F(DataManagerTest, GameOverStoresTheSnapshotAndStopsTheWorld) {
    Load();
    runtime().Step();
    countDown->OnCountDown();
    DataManager::SetCoinsCollected(3);
    // 13.5 is a tie that rounds to the even 14, so the stored distance is 14 and the score 3 + 14
    // = 17.
    data().kmsTravelled = 13.5f;
    GameController::GameOver("OUT OF LIVES");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(DataManager::kCoinsKey), 3);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(DataManager::kKmsKey), 14);
    EXPECT_EQ(GameController::Score(), 17);
    EXPECT_EQ(data().levelSpeed, 0);
    const float km = DataManager::KmsTravelled();
    runtime().StepFrames(10);
    EXPECT_EQ(DataManager::KmsTravelled(), km);
}

TEST_F(DataManagerTest, PauseStopsTheDistanceUntilInGame) {
    Load();
    runtime().Step();
    countDown->OnCountDown();
    runtime().StepFrames(10);
    GameController::PauseGame();
    const float km = DataManager::KmsTravelled();
    runtime().StepFrames(5);
    // Resuming leads only to the countdown, so these five frames must not add distance either; it
    // moves again once the state is InGame.
    GameController::ResumeGame();
    runtime().StepFrames(5);
    EXPECT_EQ(DataManager::KmsTravelled(), km);
    controller().ChangeGameState(GameState::InGame);
    runtime().Step();
    EXPECT_GT(DataManager::KmsTravelled(), km);
}

}  // namespace
}  // namespace FlowTest
