// The shipped sample bundle made into scenes: its street is a scene the program does not carry,
// built on the bundle's world and sprites while the program's own scenes keep their look; a bundle
// whose world is refused, or that asks for what this program does not read, makes no scene.
#include <gtest/gtest.h>

#include <string>

#include "flow/game_controller.h"
#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "scenes/bundle_scenes.h"
#include "scenes/game_scene.h"
#include "screens/bundle_manifest.h"
#include "support/engine_fixture.h"

namespace {

using Calvora::Utils::BundleContents;
using Calvora::Utils::BundleManifest;

class BundleScenesTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
        const auto folder = Engine::Assets::Path("bundles") / "night-street";
        auto text = Engine::Files::ReadWhole(folder / "manifest.json", 1 << 16);
        ASSERT_TRUE(text) << text.error();
        auto read = Calvora::Utils::ReadBundleManifest(*text);
        ASSERT_TRUE(read) << read.error();
        manifest = *read;
        for (const auto& file : manifest.files) {
            auto bytes = Engine::Files::ReadWhole(folder / file.name, file.size);
            ASSERT_TRUE(bytes) << bytes.error();
            contents[file.name] = *bytes;
        }
    }
    // The first renderer drawing the named sprite, in the scene as built.
    static const Engine::SpriteRenderer* Drawing(const std::string& sprite) {
        const Engine::SpriteRenderer* found = nullptr;
        Engine::detail::ForEachLiveComponent([&](Engine::Component* c) {
            auto* r = dynamic_cast<const Engine::SpriteRenderer*>(c);
            if (r && r->sprite.name == sprite) found = r;
            return !found;
        });
        return found;
    }

    BundleManifest manifest;
    BundleContents contents;
};

TEST_F(BundleScenesTest, TheSampleStreetIsANewSceneOnTheBundlesWorldAndTheProgramKeepsItsLook) {
    ASSERT_FALSE(Engine::SceneManager::IsRegistered("NightStreet"));
    const Engine::Sprite programs = Engine::Sprites::Get("Building1");
    ASSERT_TRUE(Calvora::Scenes::RegisterBundleScenes(manifest, contents));
    ASSERT_TRUE(Engine::SceneManager::IsRegistered("NightStreet"));
    EXPECT_EQ(Engine::Sprites::Get("Building1"), programs)
        << "reading the bundle leaves the program's sprites";

    runtime().LoadSceneNow("NightStreet");
    ASSERT_NE(Calvora::Trundlo::GameController::_instance, nullptr);
    ASSERT_NE(Engine::Camera::Main(), nullptr);
    // The world file's night sky, #0b1026, and its night-coloured buildings.
    EXPECT_NEAR(Engine::Camera::Main()->background.b, 0x26 / 255.0f, 1e-3);
    const Engine::SpriteRenderer* building = Drawing("Building1");
    ASSERT_NE(building, nullptr);
    EXPECT_NE(building->sprite.color, programs.color);
    EXPECT_LT(building->sprite.color.r, programs.color.r);
    EXPECT_EQ(Engine::Sprites::Get("Building1"), programs) << "building the street leaves them too";
    ASSERT_TRUE(runtime().StepUntil(
        [] {
            return Calvora::Trundlo::GameController::CurrentGameState() ==
                   Calvora::Trundlo::GameState::InGame;
        },
        400));

    runtime().LoadSceneNow("Game");
    building = Drawing("Building1");
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->sprite, programs);
}

TEST_F(BundleScenesTest, ABundleThatCannotBeMadeWholeRegistersNoScene) {
    BundleManifest two = manifest;
    two.scenes.push_back({"Broken", {{"world", "broken.json"}}});
    two.files.push_back({"broken.json", 0, std::string(64, '0')});
    const struct {
        const char* name;
        std::string world;
        std::map<std::string, std::string> roles;
        std::string problem;
    } cases[] = {
        {"refused setting",
         R"({"ground": {"y": "low"}})",
         {{"world", "broken.json"}},
         "night-street/broken.json: ground.y: expected a number"},
        {"not JSON",
         "<html>",
         {{"world", "broken.json"}},
         "night-street/broken.json: expected a JSON object"},
        {"a role not read here",
         "{}",
         {{"world", "broken.json"}, {"script", "broken.json"}},
         "the scene \"Broken\" names a file for \"script\", which this program does not read"},
        {"no world", "{}", {}, "the scene \"Broken\" names no \"world\" file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BundleContents files = contents;
        files["broken.json"] = c.world;
        two.scenes.back().files = c.roles;
        auto made = Calvora::Scenes::RegisterBundleScenes(two, files);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.problem), std::string::npos) << made.error();
        EXPECT_FALSE(Engine::SceneManager::IsRegistered("NightStreet")) << "the good scene before it neither";
        EXPECT_FALSE(Engine::SceneManager::IsRegistered("Broken"));
    }
}

}  // namespace
