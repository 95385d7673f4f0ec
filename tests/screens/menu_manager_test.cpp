// The screens around a run of the real Game scene: the start countdown, the playing HUD, pause and
// the resume countdown, the crash's totals and the game-over choices 3 s later, and leaving the run.
#include <string>
#include <vector>

#include "flow/input_handler.h"
#include "flow/resume_count_down.h"
#include "player/player.h"
#include "screens_fixture.h"
#include "world/pool_manager.h"

namespace ScreensTest {
namespace {

// What the HUD shows, as the player sees it.
struct HudView {
    bool kms = false, coins = false, pauseButton = false, inputArea = false, pausePanel = false;
    // Compares all five flags, so one EXPECT_EQ checks the whole HUD and catches a part that is
    // wrongly on as well as one wrongly off.
    friend bool operator==(const HudView&, const HudView&) = default;
};
// Lets a failed comparison print the flags by name; it sits in the same namespace as HudView so
// that the test library finds it.
std::ostream& operator<<(std::ostream& out, const HudView& v) {
    return out << "{kms " << v.kms << ", coins " << v.coins << ", pause button " << v.pauseButton
               << ", input area " << v.inputArea << ", pause panel " << v.pausePanel << "}";
}
// The values follow the field order: kms, coins, pause button, input area, pause panel.
constexpr HudView kPlaying{true, true, true, true, false};
constexpr HudView kHidden{false, false, false, false, false};
constexpr HudView kPausedView{false, false, false, false, true};

// Runs the real scene and keeps a record of state changes and of input that got through, so tests
// can check what happened in between as well as the end result.
class GameFlowTest : public ScreensFixture {
protected:
    // The handlers are attached before LoadGame, so a state change raised while the scene is built
    // would be recorded too. The first test relies on this when it expects an empty list.
    void SetUp() override {
        ScreensFixture::SetUp();
        RecordGameOver();
        heard_ += GameController::OnGameStateChanged.Subscribe([this](GameState s) { states.push_back(s); });
        heard_ += InputHandler::OnTapAction.Subscribe([this] { ++inputEvents; });
        heard_ += InputHandler::OnTapHoldAction.Subscribe([this] { ++inputEvents; });
        heard_ += InputHandler::OnTapReleaseHoldAction.Subscribe([this] { ++inputEvents; });
        LoadGame();
    }
    void TearDown() override {
        // The handlers capture this fixture, so they are let go before the base class takes the
        // rest down.
        heard_.Release();
        ScreensFixture::TearDown();
    }

    // A new process: the scene built again on a fresh runtime.
    void Reload() {
        // The subscriptions made in SetUp are kept across the restart; only the records are
        // emptied, so counts start from zero. inputEvents is not reset here.
        Restart();
        states.clear();
        gameOverCalls.clear();
        gameEvents.clear();
        Engine::Audio::ClearHistory();
        LoadGame();
    }
    void PlayToInGame() {
        ASSERT_TRUE(
            runtime().StepUntil([] { return GameController::CurrentGameState() == GameState::InGame; }, 400));
    }
    // Looks at the whole hierarchy, so an object that is itself on but sits under a hidden parent
    // counts as not shown. A null pointer counts as not shown as well.
    static bool Shown(const Engine::GameObject* o) { return o && o->ActiveInHierarchy(); }
    static bool Shown(const Engine::Component* c) { return c && c->gameObject().ActiveInHierarchy(); }
    HudView Hud() {
        return {Shown(menu().kms), Shown(menu().coins), Shown(menu().pauseButton), Shown(menu().inputHandler),
                Shown(menu().pausePanel)};
    }
    InputHandler& input() { return *menu().inputHandler->gameObject().GetComponent<InputHandler>(); }
    ResumeCountDown& resume() { return *menu().resumeCountDown->GetComponent<ResumeCountDown>(); }

    // Every way a tap, a hold or a release could reach the auto.
    void TryEveryInput() {
        // First the handler's methods are called directly, past any hit testing; then a pointer
        // press and a key go in by the normal route.
        input().OnTap();
        input().OnTapHold();
        input().OnPointerUp({});
        const Engine::Vector2 view = Engine::UI::ViewSize();
        Engine::UI::InjectPointerDown(view.x / 2, view.y * 0.8f);
        Engine::UI::InjectPointerUp(view.x / 2, view.y * 0.8f);
        Engine::UI::InjectKey(Engine::UI::Key::Space);
        // The injected events need a frame to be handled. That frame counts: callers that count
        // frames must include it.
        runtime().Step();
    }

    // Puts a road obstacle just ahead of the auto.
    void BlockTheRoad() {
        // Needs a living player. The obstacle goes 2 units ahead at the height its own data gives,
        // so the auto drives into it as the run goes on.
        const Engine::Vector3 at = Player::_instance->gameObject().Position();
        const auto* data = DataManager::ObstacleData();
        ASSERT_NE(data, nullptr);
        ASSERT_NE(PoolManager::Instantiate("Barricade", {at.x + 2, data->obstacle[0].obstaclePosition[1], 0}),
                  nullptr);
    }

    std::vector<GameState> states;
    int inputEvents = 0;

private:
    Engine::Subscriptions heard_;
};

TEST_F(GameFlowTest, TheSceneOpensOnTheCountdownWithTheHudHidden) {
    runtime().Step();
    EXPECT_TRUE(Shown(menu().countDownPanel));
    EXPECT_FALSE(Shown(menu().mainMenuPanel));
    EXPECT_EQ(states, std::vector<GameState>{}) << "a fresh scene is already in StartMenu";
    EXPECT_EQ(GameController::CurrentGameState(), GameState::StartMenu);
    EXPECT_EQ(Sent("OnGameLoaded"), 1);
    EXPECT_EQ(Hud(), kHidden) << "pause and the input area are for playing only";
    EXPECT_FALSE(Shown(menu().resumeCountDown));
    EXPECT_FALSE(Shown(menu().powerupNotificationPanel));
    EXPECT_FALSE(Shown(menu().gameOverPanel));

    PlayToInGame();
    EXPECT_EQ(states, std::vector<GameState>{GameState::InGame});
    EXPECT_FALSE(Shown(menu().countDownPanel));
    EXPECT_EQ(Hud(), kPlaying);
}

TEST_F(GameFlowTest, InGameShowsTheRunsWholeKmAndCoins) {
    struct Case {
        const char* name;
        bool continued;
        int storedKm, storedCoins;
        float kmsBeforeStart;  // < 0: as the run data set it
        const char* kms;
        const char* coins;
    };
    // The fresh run has 30 km and 8 coins stored and still shows 0 and 0: only a continued run
    // takes up the stored values.
    const Case cases[] = {
        {"fresh run", false, 30, 8, -1, "0", "0"},
        {"continued run", true, 12, 5, -1, "12", "5"},
        {"half km rounds to even, down", true, 0, 3, 2.5f, "2", "3"},
        {"half km rounds to even, up", true, 0, 3, 3.5f, "4", "3"},
        {"below the half", true, 0, 0, 12.49f, "12", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag and the stored values are set before Reload, because the scene it builds starts
        // from them.
        continued = c.continued;
        Engine::PlayerPrefs::SetInt(DataManager::kKmsKey, c.storedKm);
        Engine::PlayerPrefs::SetInt(DataManager::kCoinsKey, c.storedCoins);
        Reload();
        runtime().Step();
        // A distance with a fraction, as a run can hold it when the countdown ends.
        if (c.kmsBeforeStart >= 0) DataManager::_instance->kmsTravelled = c.kmsBeforeStart;

        std::string kmsAtStart, coinsAtStart;
        HudView viewAtStart;
        // The texts are read during the state change itself; once PlayToInGame returns, the run
        // may already have moved on.
        Engine::Subscription atStart = GameController::OnGameStateChanged.Subscribe([&](GameState s) {
            if (s != GameState::InGame) return;
            kmsAtStart = menu().kmsText->text;
            coinsAtStart = menu().coinText->text;
            viewAtStart = Hud();
        });
        PlayToInGame();
        // The handler writes to this pass's locals, so it is released as soon as they are filled.
        atStart.Release();
        EXPECT_EQ(kmsAtStart, c.kms);
        EXPECT_EQ(coinsAtStart, c.coins);
        EXPECT_EQ(viewAtStart, kPlaying);
        EXPECT_FALSE(menu().Paused());
    }

    // While playing, the texts follow the run data.
    runtime().StepFrames(90);
    EXPECT_EQ(menu().kmsText->text, std::to_string(DataManager::WholeKm(DataManager::KmsTravelled())));
    DataManager::SetCoinsCollected(42);
    EXPECT_EQ(menu().coinText->text, "42");
    // An exact half goes to the even neighbour, so 40.5 shows as 40.
    DataManager::SetKmsTravelled(40.5f);
    EXPECT_EQ(menu().kmsText->text, "40");
}

TEST_F(GameFlowTest, PauseHidesTheHudAndNoInputReachesTheAutoUntilTheResumeCountdownEnds) {
    PlayToInGame();
    TryEveryInput();
    ASSERT_GT(inputEvents, 0) << "input reaches the auto while playing";

    // Each pause and resume runs the countdown again; N frames show each of "3", "2", "1".
    const std::pair<float, int> countdowns[] = {{10000, 2501}, {400, 101}, {10, 3}};
    // The second number is a quarter of the first, rounded down, plus one: 10 gives 2 + 1 = 3, and
    // 400 gives 100 + 1 = 101.
    for (auto [maxTimer, framesPerDigit] : countdowns) {
        SCOPED_TRACE(maxTimer);
        ASSERT_TRUE(menu().pauseButton->Click());
        EXPECT_EQ(GameController::CurrentGameState(), GameState::Paused);
        EXPECT_TRUE(menu().Paused());
        EXPECT_EQ(Engine::Time::TimeScale(), 0);
        EXPECT_EQ(Hud(), kPausedView);
        // Zeroed after the pause, so only input tried while paused is counted.
        inputEvents = 0;
        TryEveryInput();
        EXPECT_EQ(inputEvents, 0) << "paused";

        // Set while the countdown is still hidden, so that the resume below runs with this length.
        resume().maxCountDownTimer = maxTimer;
        states.clear();
        ASSERT_TRUE(menu().resumeButton->Click());
        EXPECT_EQ(states, std::vector<GameState>{GameState::CountDown});
        EXPECT_TRUE(Shown(menu().resumeCountDown));
        EXPECT_EQ(Hud(), kHidden);
        // TryEveryInput steps the last frame of the countdown itself, hence the minus one. With 3
        // frames per digit, 8 frames pass here and the ninth is stepped there, still counting
        // down; the tenth starts play.
        runtime().StepFrames(3 * framesPerDigit - 1);
        TryEveryInput();  // the 3N-th frame
        EXPECT_EQ(inputEvents, 0) << "resuming";
        EXPECT_EQ(GameController::CurrentGameState(), GameState::CountDown);
        EXPECT_EQ(Hud(), kHidden);
        EXPECT_TRUE(menu().Paused());
        // The game's time stands still for the whole countdown, so the countdown cannot depend on
        // scaled time.
        EXPECT_EQ(Engine::Time::TimeScale(), 0);

        runtime().Step();  // 3N + 1
        EXPECT_EQ(GameController::CurrentGameState(), GameState::InGame);
        // Exactly two changes since the click: the run does not pass through InGame early or enter
        // the countdown twice.
        EXPECT_EQ(states, (std::vector<GameState>{GameState::CountDown, GameState::InGame}));
        EXPECT_FALSE(Shown(menu().resumeCountDown));
        EXPECT_EQ(Hud(), kPlaying);
        EXPECT_FALSE(menu().Paused());
        EXPECT_EQ(Engine::Time::TimeScale(), 1);
        TryEveryInput();
        EXPECT_GT(inputEvents, 0) << "playing again";
    }
}

TEST_F(GameFlowTest, ACrashShowsTheTotalsAndOffersTheChoicesOnce3ScaledSecondsLater) {
    struct Case {
        const char* name;
        bool byThePlayer;
        float timeScaleAfter;
    };
    const Case cases[] = {
        {"game over called", false, 1},
        {"the auto crashes", true, 1},
        {"slowed after the crash", false, 0.5f},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass uses the scene SetUp loaded; later ones need a new run, since the last
        // one ended in a game over.
        if (!first) Reload();
        first = false;
        PlayToInGame();
        runtime().StepFrames(30);
        // Adding coins and distance keeps the totals away from zero, so a panel left at its
        // initial values would not pass.
        DataManager::SetCoinsCollected(DataManager::CoinsCollected() + 7);
        DataManager::SetKmsTravelled(DataManager::KmsTravelled() + 3);

        std::string hudKms, hudCoins;
        // Stays at -1 if the game-over change is never seen, which the ASSERT after the crash
        // catches.
        double crashTime = -1;
        // Runs after the menu manager's handler, which hides the badges but leaves their texts.
        Engine::Subscription atCrash = GameController::OnGameStateChanged.Subscribe([&](GameState s) {
            if (s != GameState::GameOver) return;
            // This is scaled game time, so the wait measured from it is 3 whatever the time scale.
            crashTime = Engine::Time::GameTime();
            hudKms = menu().kmsText->text;
            hudCoins = menu().coinText->text;
        });
        if (c.byThePlayer) {
            BlockTheRoad();
            ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->IsPlayerDead(); }, 300));
        } else {
            GameController::GameOver("OUT OF LIVES");
        }
        atCrash.Release();
        ASSERT_GE(crashTime, 0);
        // Changed only after the crash, so a wait that has already begun has to follow the new
        // scale.
        Engine::Time::SetTimeScale(c.timeScaleAfter);

        EXPECT_EQ(Hud(), kHidden);
        EXPECT_FALSE(Shown(menu().powerupNotificationPanel));
        EXPECT_TRUE(Shown(menu().gameOverPanel));
        EXPECT_EQ(menu().totalKMS->text, hudKms);
        EXPECT_EQ(menu().totalCoins->text, hudCoins);
        EXPECT_EQ(hudKms, std::to_string(DataManager::WholeKm(DataManager::KmsTravelled())));
        EXPECT_NE(hudCoins, "0");

        int frames = 0;
        // The cap ends the loop if the choices never come; at half speed about 360 frames are
        // needed, well below 2000.
        while (gameOverCalls.empty() && frames < 2000) {
            runtime().Step();
            ++frames;
            // Checked on every frame, so the sound has to start on the very frame the choices
            // appear, neither earlier nor later.
            EXPECT_EQ(Played("RizUdad_SFX"), static_cast<int>(gameOverCalls.size())) << "frame " << frames;
        }
        ASSERT_EQ(gameOverCalls.size(), 1u);
        const double waited = gameOverCalls[0].gameTime - crashTime;
        EXPECT_GE(waited, 3 - 1e-6);
        // The choices may come at most one frame late; the 1e-6 allows for rounding in the summed
        // time.
        EXPECT_LT(waited, 3 + Engine::Time::DeltaTime() + 1e-6);
        // At 60 frames a second, scale 1 needs at least 3 * 60 - 1 = 179 frames and scale 0.5 at
        // least 359.
        EXPECT_GE(frames, static_cast<int>(3 * 60 / c.timeScaleAfter) - 1);
        // The score is the sum of the two whole numbers shown: 12 km and 7 coins give 19.
        EXPECT_EQ(gameOverCalls[0].score,
                  "SCORE\n" + std::to_string(std::stoi(hudKms) + std::stoi(hudCoins)));
        EXPECT_EQ(gameOverCalls[0].score, "SCORE\n" + std::to_string(GameController::Score()));

        // Twice the wait passes, long enough for a second offer or a second sound to show up.
        Seconds(6);
        EXPECT_EQ(gameOverCalls.size(), 1u);
        EXPECT_EQ(Played("RizUdad_SFX"), 1);
    }
}

TEST_F(GameFlowTest, AFailedContinueOffersTheSameChoicesAgainAtOnce) {
    PlayToInGame();
    runtime().StepFrames(60);
    GameController::GameOver("OUT OF LIVES");
    ASSERT_TRUE(runtime().StepUntil([this] { return !gameOverCalls.empty(); }, 400));
    const std::string score = gameOverCalls[0].score;
    for (std::size_t failures = 1; failures <= 3; ++failures) {
        // The newest entry is used each time, so every failure comes from the choices offered
        // after the previous one.
        gameOverCalls.back().onContinueFailed();
        ASSERT_EQ(gameOverCalls.size(), failures + 1) << "no wait before the choices come back";
        EXPECT_EQ(gameOverCalls.back().score, score);
        EXPECT_EQ(log.Count("Continue failed"), failures);
    }
    EXPECT_EQ(Played("RizUdad_SFX"), 1) << "the sound is the result's, not the retry's";
    // Still the first load: a failed continue stays in the crashed run's scene.
    EXPECT_EQ(runtime().SceneLoadCount(), 1);
}

TEST_F(GameFlowTest, LeavingTheRunRestoresTheTimeScaleAndReturnsToTheMainMenu) {
    enum class Way { PauseExit, PauseHome, GameOverHome };
    const std::pair<Way, const char*> ways[] = {{Way::PauseExit, "exit button"},
                                                {Way::PauseHome, "home button"},
                                                {Way::GameOverHome, "game-over home"}};
    bool first = true;
    for (auto [way, name] : ways) {
        SCOPED_TRACE(name);
        if (!first) Reload();
        first = false;
        float scaleWhenEmptyBuilt = -1;
        // A stub takes the place of the scene the menu returns to and notes the time scale at the
        // moment it is built. It is registered after Reload, which starts a fresh runtime.
        runtime().RegisterScene("Empty", [&] { scaleWhenEmptyBuilt = Engine::Time::TimeScale(); });
        PlayToInGame();
        if (way == Way::GameOverHome) {
            GameController::GameOver("OUT OF LIVES");
            ASSERT_TRUE(runtime().StepUntil([this] { return !gameOverCalls.empty(); }, 400));
            // Game over does not bring the scale to 0 as pausing does, so it is set by hand to
            // give the home button something to restore.
            Engine::Time::SetTimeScale(0);
            gameOverCalls[0].onHome();
        } else {
            ASSERT_TRUE(menu().pauseButton->Click());
            ASSERT_EQ(Engine::Time::TimeScale(), 0);
            ASSERT_TRUE((way == Way::PauseExit ? menu().exitButton : menu().homeButton)->Click());
        }
        EXPECT_EQ(Engine::Time::TimeScale(), 1);
        EXPECT_EQ(Sent("MainMenu"), 1);
        EXPECT_EQ(runtime().ActiveSceneName(), "Game") << "the load waits for the end of the frame";
        runtime().Step();
        EXPECT_EQ(runtime().ActiveSceneName(), "Empty");
        // The scale must be back before the next scene is built, not merely by the end of the
        // frame.
        EXPECT_EQ(scaleWhenEmptyBuilt, 1);
        EXPECT_EQ(MenuManager::instance, nullptr);
        EXPECT_EQ(log.Count("Return to main menu"), way == Way::GameOverHome ? 1u : 0u);
        // The log is emptied for the next pass, so the count above covers one way of leaving only.
        log.Clear();
    }
}

TEST_F(GameFlowTest, EitherContinueLoadsTheGameAgain) {
    for (bool withAd : {false, true}) {
        SCOPED_TRACE(withAd ? "after an ad" : "with Zinnets");
        if (withAd) Reload();
        PlayToInGame();
        GameController::GameOver("OUT OF LIVES");
        ASSERT_TRUE(runtime().StepUntil([this] { return !gameOverCalls.empty(); }, 400));
        // Follows the old menu object itself. Comparing addresses would prove little, as a new
        // object may be given the same one.
        Engine::Ref<MenuManager> crashed(MenuManager::instance);
        // Taken just before the continue, so the check below counts only the load that it causes.
        const int loads = runtime().SceneLoadCount();
        (withAd ? gameOverCalls[0].onContinueWithAds : gameOverCalls[0].onContinueWithZinnets)();
        EXPECT_EQ(log.Count("Continuing with game"), 1u);
        runtime().Step();
        // Exactly one more load, and it happens in the next frame rather than inside the callback.
        EXPECT_EQ(runtime().SceneLoadCount(), loads + 1);
        EXPECT_EQ(runtime().ActiveSceneName(), "Game");
        ASSERT_NE(MenuManager::instance, nullptr);
        EXPECT_FALSE(crashed.IsAlive()) << "the crashed run's screens were not replaced";
        EXPECT_EQ(GameController::CurrentGameState(), GameState::StartMenu);
        EXPECT_EQ(Sent("MainMenu"), 0);
        log.Clear();
    }
}

}  // namespace
}  // namespace ScreensTest
