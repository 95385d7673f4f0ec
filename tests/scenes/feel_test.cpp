// What the player sees happen in the real Game scene with the shipped assets: a taken coin pops
// and the counter swells, a pickup flashes and shakes, each speed step says "Faster!", hazards are
// told apart from scenery by their palette and outline, and the flying forms stay clear of the HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flow/data_manager.h"
#include "flow/input_handler.h"
#include "game_run.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/camera_shake.h"
#include "runtime/render/render_system.h"
#include "scenes/coin_pop.h"
#include "screens/menu_manager.h"
#include "world/spawn_manager.h"

namespace SceneTests {
namespace {

using Calvora::Scenes::CoinPops;

// Steps the loaded scene frame by frame and reads scene objects to judge what a player would see.
// Most tests start a run, place a coin or pickup on the auto so that contact takes it, wait for
// the game state to report it, and then look at labels, scales, colours or active flags. The run
// has to start first, because the singletons used here are reached through the loaded scene.
// Colour and outline are judged by two numeric helpers, and the HUD test compares sprite bounds
// with badge rectangles in view pixels.
class FeelTest : public GameRunTest {
protected:
    // Looks through the direct children of the canvas that holds the menu manager, not deeper.
    // With two children of the same name the last one wins, and no match gives null, so callers
    // assert on the result before using it.
    Engine::GameObject* Hud(const char* name) const {
        Engine::GameObject* found = nullptr;
        Engine::GameObject* canvas = MenuManager::instance->gameObject().Parent();
        for (Engine::GameObject* child : canvas->Children())
            if (child->Name() == name) found = child;
        return found;
    }
};

TEST_F(FeelTest, ATakenCoinPopsAPlusOneThatDriftsUpAndTheCounterSwells) {
    StartRun();
    auto* pops = Engine::FindObjectOfType<CoinPops>();
    ASSERT_NE(pops, nullptr);
    Engine::GameObject* counter = MenuManager::instance->coins;
    // The count is read before the coin is placed, so the wait ends on the very frame the coin is
    // credited and the checks below see the swell at its start.
    const int before = DataManager::CoinsCollected();
    ASSERT_NE(PoolManager::Instantiate("Coin", AutoPosition()), nullptr);
    ASSERT_TRUE(runtime().StepUntil([&] { return DataManager::CoinsCollected() == before + 1; }, 3));
    EXPECT_EQ(pops->Showing(), 1);
    EXPECT_GT(counter->LocalScale().x, 1.1f) << "the counter did not swell";

    Engine::GameObject* pop = nullptr;
    // Hidden labels stay among the children, so the active one is the label in use. The test keeps
    // its pointer and later expects the same object to be switched off rather than gone.
    for (Engine::GameObject* child : pops->gameObject().Children())
        if (child->ActiveSelf()) pop = child;
    ASSERT_NE(pop, nullptr);
    const auto* label = pop->GetComponent<Engine::TextMesh>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "+1");
    const float y0 = pop->Position().y;
    runtime().StepFrames(10);
    EXPECT_GT(pop->Position().y, y0 + 0.3f) << "the +1 does not drift up";
    EXPECT_LT(label->color.a, 1);
    // Ten frames have already passed, so this goes ten frames beyond the full life of the label
    // and leaves room for rounding in the frame count.
    runtime().StepFrames(static_cast<int>(CoinPops::kSeconds * kFramesPerSecond));
    EXPECT_EQ(pops->Showing(), 0);
    EXPECT_FALSE(pop->ActiveSelf());
    EXPECT_FLOAT_EQ(counter->LocalScale().x, 1);
}

TEST_F(FeelTest, APickupFlashesAndShakes) {
    StartRun();
    Engine::GameObject* flash = Hud("PickupFlash");
    ASSERT_NE(flash, nullptr);
    EXPECT_FALSE(flash->ActiveSelf());
    ASSERT_NE(PoolManager::Instantiate("PowerUp", AutoPosition()), nullptr);
    // The run is not started under a chosen seed, so the form is unknown and leaving Normal is
    // enough to show that the pickup was taken.
    ASSERT_TRUE(runtime().StepUntil([] { return Player::_instance->playerState != PlayerState::Normal; }, 3));
    EXPECT_TRUE(flash->ActiveSelf());
    EXPECT_GT(flash->GetComponent<Engine::UI::Image>()->color.a, 0.3f);
    EXPECT_TRUE(CameraShake::_instance->isShaking);
    // Twenty frames are a third of a second at 60 frames a second, the longest the flash may stay.
    runtime().StepFrames(20);
    EXPECT_FALSE(flash->ActiveSelf()) << "the flash lasts";
}

TEST_F(FeelTest, EachSpeedStepSaysFasterAndAPowerUpDoesNot) {
    StartRun();
    Engine::GameObject* banner = Hud("SpeedBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(Engine::UI::FindText(*banner)->text, "Faster!");
    // A power-up stops the world and starts it again: no step.
    TakePowerUp();
    EXPECT_FALSE(banner->ActiveSelf());
    const int speed = DataManager::_instance->normalGameSpeed;
    // Puts the run a hair under the distance limit, so ordinary travel crosses it within the next
    // few frames and the speed step comes from the game's own check.
    DataManager::SetKmsTravelled(DataManager::_instance->MaxKMSLimit() - 0.001f);
    ASSERT_TRUE(runtime().StepUntil([&] { return DataManager::_instance->normalGameSpeed == speed + 1; }, 5));
    // One more frame lets the banner come up after the speed number has changed.
    runtime().Step();
    EXPECT_TRUE(banner->ActiveSelf()) << "no banner at the speed step";
    EXPECT_TRUE(runtime().StepUntil([&] { return !banner->ActiveSelf(); }, 2 * kFramesPerSecond));
}

// One hue family, strongly saturated and bright.
bool InHazardPalette(Engine::Color c, float minSaturation = 0.8f) {
    // Works out hue and saturation from the largest and smallest channel. For (1, 0.5, 0) the
    // saturation is 1 and the hue 60 * 0.5 = 30, which is accepted. A grey has saturation 0 and is
    // refused whatever its hue.
    const float high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    // Dark colours leave here, before high is used as a divisor.
    if (high < 0.75f || high <= 0) return false;
    const float saturation = (high - low) / high;
    float hue = 0;
    if (high == c.r)
        hue = 60 * std::fmod((c.g - c.b) / (high - low), 6.0f);
    else if (high == c.g)
        hue = 60 * ((c.b - c.r) / (high - low) + 2);
    else
        hue = 60 * ((c.r - c.g) / (high - low) + 4);
    // fmod keeps the sign of its first argument, so a red leaning to blue comes out negative: (1,
    // 0, 0.2) gives -12, which becomes 348 and falls in the accepted band from 345 through 0 to
    // 60.
    if (hue < 0) hue += 360;
    return saturation >= minSaturation && (hue <= 60 || hue >= 345);
}
bool DarkOutline(const Engine::Sprite& s) {
    // Weighs the channels by how bright they look, green most and blue least. An outline has to be
    // both wide and dark to count, so a thin dark line or a wide pale one does not.
    const float luma = 0.2126f * s.outline.r + 0.7152f * s.outline.g + 0.0722f * s.outline.b;
    return s.outlineWidth >= 0.07f && luma <= 0.2f;
}

TEST_F(FeelTest, HazardsWearOnePaletteAndADarkOutlineThatNoSceneryShares) {
    StartRun();
    for (int i = 0; i < SpawnManager::kObstacleTypeCount; ++i) {
        const char* name = SpawnManager::ObstacleTypeName(static_cast<SpawnManager::ObstacleType>(i));
        IPoolable* copy = PoolManager::Instantiate(name, {0, 0, 0});
        ASSERT_NE(copy, nullptr) << name;
        // No frame is stepped inside the loop, so the look is judged just as the pool hands the
        // copy out.
        const Engine::Sprite& body = copy->GetSceneObject()->GetComponent<Engine::SpriteRenderer>()->sprite;
        EXPECT_TRUE(InHazardPalette(body.color)) << name << " is not drawn in the hazard palette";
        EXPECT_GE(body.outlineWidth, 0.08f) << name;
        EXPECT_TRUE(DarkOutline(body)) << name << " has no dark outline";
    }
    int scenery = 0;
    for (const Pool& pool : PoolManager::_instance->pools) {
        const std::string& name = pool.objectName;
        // rfind with position 0 can match only at the start of the name, which makes it a prefix
        // test.
        const bool prop = name.rfind("Foreground", 0) == 0;
        if (!prop && name.rfind("Building", 0) != 0 && name.rfind("MidBuilding", 0) != 0 &&
            name.rfind("Monument", 0) != 0 && name != "TarRoad")
            continue;
        IPoolable* copy = PoolManager::Instantiate(name, {0, 0, 0});
        ASSERT_NE(copy, nullptr) << name;
        std::vector<Engine::SpriteRenderer*> looks;
        copy->GetSceneObject()->GetComponentsInChildren(looks);
        for (const Engine::SpriteRenderer* look : looks) {
            ++scenery;
            EXPECT_FALSE(DarkOutline(look->sprite))
                << name << "/" << look->sprite.name << " wears the hazard outline";
            // Props stand on the sidewalk beside the obstacles: even a muted hazard colour misleads.
            EXPECT_FALSE(InHazardPalette(look->sprite.color, prop ? 0.6f : 0.8f))
                << name << "/" << look->sprite.name << " is in the hazard palette";
        }
        // Goes back at once, so the scenery copies do not pile up at the origin.
        copy->PoolDestroy();
    }
    // Guards against an empty pass: if the pool names stopped matching the prefixes, the loop
    // would check nothing and still succeed.
    EXPECT_GT(scenery, 50);
}

// At the sky limit, nose down or tail up, no drawn part of a flying form reaches under the HUD's
// distance and coin badges, as the software renderer draws the frame.
TEST_F(FeelTest, FlyingFormsStayClearOfTheHud) {
    for (PlayerState form : {PlayerState::Rocket, PlayerState::Jet, PlayerState::Bird}) {
        SCOPED_TRACE(PlayerStateName(form));
        auto renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
        StartRunWhoseFirstPickupIs(form);
        TakePowerUp();
        // A failed ASSERT inside a helper leaves only that helper, so the form is confirmed here
        // before the flight is measured.
        ASSERT_EQ(Player::_instance->playerState, form);
        auto* input = MenuManager::instance->inputHandler->gameObject().GetComponent<InputHandler>();
        float lowestBadge = 0;
        for (Engine::GameObject* badge : {MenuManager::instance->kms, MenuManager::instance->coins}) {
            const Engine::UI::Rect r = badge->GetComponent<Engine::UI::RectTransform>()->ScreenRect();
            // View y grows downwards, so y + height is a badge's bottom edge and the largest of
            // them is the line to stay below.
            lowestBadge = std::max(lowestBadge, r.y + r.height);
        }
        float highest = 1e9f;  // in view pixels, y down
        for (int frame = 0; frame < 3 * kFramesPerSecond; ++frame) {
            if (form == PlayerState::Jet) input->OnTapHold();
            // A tap every 12 frames is five a second, enough to keep the bird climbing, as the
            // height check at the end requires.
            if (form == PlayerState::Bird && frame % 12 == 0) input->OnTap();
            // The rocket rises by itself; late on, holding tips its nose down and its tail up.
            if (form == PlayerState::Rocket && frame > 2 * kFramesPerSecond) input->OnTapHold();
            runtime().Step();
            std::vector<Engine::SpriteRenderer*> looks;
            Player::_instance->gameObject().Find("Visual")->GetComponentsInChildren(looks);
            for (const Engine::SpriteRenderer* look : looks) {
                if (!look->Enabled()) continue;
                const Engine::Bounds b = look->Bounds();
                if (b.size.x <= 0) continue;
                // Takes the top edge of the sprite's world bounds into view pixels, where the
                // smallest y is the highest point reached over the whole flight.
                highest = std::min(highest, renderer->WorldToScreen({b.center.x, b.Max().y, 0}).y);
            }
        }
        EXPECT_GT(highest, lowestBadge)
            << "the form reaches " << lowestBadge - highest << " px under the HUD";
        // The top must get above 288 px of 720. Without this, a form that stayed near the road
        // would pass the HUD check for nothing.
        EXPECT_LT(highest, 720 * 0.4f) << "the form never flew high";
        renderer.reset();
    }
}

}  // namespace
}  // namespace SceneTests
