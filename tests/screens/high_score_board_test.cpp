#include <gtest/gtest.h>

#include "flow/count_down.h"
#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/seams.h"
#include "platform/render.h"
#include "screens/high_score_board.h"
#include "support/engine_fixture.h"

namespace {

using namespace Calvora::Trundlo;

class HighScoreBoardTest : public TestSupport::EngineTest {
protected:
    void Load(int storedKm) {
        Engine::PlayerPrefs::SetInt(DataManager::kKmsKey, storedKm);
        runtime().RegisterScene("Game", [this] {
            Engine::CreateObject("Main Camera")->AddComponent<Engine::Camera>();
            Engine::GameObject* core = Engine::CreateObject("GameCore");
            core->AddComponent<GameController>();
            core->AddComponent<DataManager>();
            countDown = Engine::CreateObject("CountDown")->AddComponent<CountDown>();
            Engine::GameObject* board = Engine::CreateObject("HighScoreBoard");
            board->SetPosition({6, -1, 0});
            text = board->AddComponent<Engine::TextMesh>();
            board->AddComponent<HighScoreBoard>()->textMeshRender = text;
        });
        runtime().LoadSceneNow("Game");
        runtime().Step();
    }
    // The board is read on a continued run.
    struct AlwaysContinued final : ContinuedRun {
        bool IsContinuedGame() override { return true; }
    };
    AlwaysContinued continuedRun_;
    // Declared after the object it registers, so it is destroyed first and never refers to a dead
    // one.
    ContinuedRunSeam::Registration continuedRunSeam_{continuedRun_};
    Engine::GameObject& board() { return text->gameObject(); }

    CountDown* countDown = nullptr;
    Engine::TextMesh* text = nullptr;
};

TEST_F(HighScoreBoardTest, ShowsTheStartingDistanceInTheGeneralFormat) {
    Load(12);
    EXPECT_EQ(text->text, " HIGH SCORE:12");
    EXPECT_EQ(text->sortingLayerName, "Obstacle");
    EXPECT_EQ(text->sortingOrder, 15);
    // Trailing zeros are dropped, and 1234567 is written out in full where six significant digits
    // would turn it into an exponent.
    const std::pair<float, const char*> cases[] = {
        {12.5f, "12.5"}, {0, "0"}, {123.25f, "123.25"}, {1234567.f, "1234567"}};
    for (auto [value, shown] : cases) EXPECT_EQ(HighScoreBoard::GeneralNumber(value), shown);
}

TEST_F(HighScoreBoardTest, StandsStillUntilTheCountdownEndsThenScrollsOff) {
    Load(40);
    DataManager::_instance->levelSpeed = 14;  // a continued run's world already moves
    runtime().StepFrames(10);
    EXPECT_EQ(board().Position().x, 6);
    countDown->OnCountDown();
    runtime().Step();
    EXPECT_LT(board().Position().x, 6);
    EXPECT_TRUE(runtime().StepUntil([&] { return !board().ActiveSelf(); }, 600));
    // The limit depends on the camera: with a width of 10 the board must have reached x = -15 or
    // less.
    EXPECT_LE(board().Position().x, -5 - DataManager::CameraWidth());
}

TEST_F(HighScoreBoardTest, GameOverHidesIt) {
    Load(3);
    GameController::GameOver("OUT OF LIVES");
    EXPECT_FALSE(board().ActiveSelf());
}

}  // namespace
