// The music follows the scene, and steps back under the power-up banner and the game-over choices.
#include "screens/soundtrack.h"
#include "player/player.h"
#include "screens_fixture.h"

namespace ScreensTest {
namespace {

// Checks which track plays in which scene and when the music is ducked, with a Soundtrack on an
// object of its own. Every cause, be it a scene load, a player state or a popup, is followed by a
// step before the sound is read. The sound's state is shared, so it is stopped and unducked before
// and after.
class SoundtrackTest : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));  // the tracks, as the game defines them
        Engine::Audio::StopEverything();
        Engine::Audio::SetMusicDucked(false);
        Engine::GameObject* soundtrack = Engine::CreateObject("Soundtrack");
        // The test loads two scenes after this, and the object must outlive both.
        soundtrack->DontDestroyOnLoad();
        soundtrack->AddComponent<Soundtrack>();
    }
    void TearDown() override {
        Engine::Audio::StopEverything();
        Engine::Audio::SetMusicDucked(false);
        ScreensFixture::TearDown();
    }
};

TEST_F(SoundtrackTest, TheMenuAndTheRoadHaveTheirTracksAndTheBannerAndGameOverDuckThem) {
    runtime().Step();
    EXPECT_EQ(Engine::Audio::CurrentMusic(), kMenuMusic);
    LoadGame();
    runtime().Step();
    EXPECT_EQ(Engine::Audio::CurrentMusic(), kPlayMusic);
    EXPECT_FALSE(Engine::Audio::MusicDucked());

    // Raising the event brings up the banner without a power-up being collected.
    Player::OnPlayerStateChanged.Raise(Player::PlayerState::Jet);
    runtime().Step();
    EXPECT_TRUE(Engine::Audio::MusicDucked()) << "under the banner";
    ASSERT_TRUE(runtime().StepUntil([this] { return !menu().powerupNotificationPanel->ActiveSelf(); }, 300));
    runtime().Step();
    EXPECT_FALSE(Engine::Audio::MusicDucked());

    Engine::Popups::Popup gameOver = Engine::Popups::Get("GameOver");
    ASSERT_TRUE(gameOver.IsValid());
    gameOver.Show();
    runtime().Step();
    EXPECT_TRUE(Engine::Audio::MusicDucked()) << "under the game-over choices";
    // With no hide animation, one step is enough to bring the music back.
    gameOver.Hide(Engine::Popups::Transition::Instant);
    runtime().Step();
    EXPECT_FALSE(Engine::Audio::MusicDucked());

    runtime().LoadSceneNow("Empty");
    runtime().Step();
    EXPECT_EQ(Engine::Audio::CurrentMusic(), kMenuMusic);
}

}  // namespace
}  // namespace ScreensTest
