// The shipped sample bundle made into scenes: its street is a scene the program does not carry,
// built on the bundle's world and sprites, showing its own how-to-play popup and pages, while the
// program's own scenes keep their look and words; a bundle with a file refused, or that asks for
// what this program does not read, makes no scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "flow/game_controller.h"
#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/digest.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/popups.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "runtime/render/render_system.h"
#include "scenes/bundle_scenes.h"
#include "scenes/game_scene.h"
#include "screens/bundle_manifest.h"
#include "support/engine_fixture.h"
#include "support/fault_server.h"

namespace {

using Calvora::Utils::BundleContents;
using Calvora::Utils::BundleManifest;

// Loads the shipped night-street sample into memory, with file contents keyed by the names in its
// manifest. Tests then take one of two routes. They hand manifest and contents straight to
// RegisterBundleScenes, or they call Serve and then Fetch, which sends the files over loopback
// HTTP through the real loading scene. The second route also exercises the loader, its failure
// text and its screen.
class BundleScenesTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Calvora::Scenes::RegisterScenes({}));
        const auto folder = Engine::Assets::Path("bundles") / "night-street";
        // The manifest is read with a limit of 65,536 bytes, and the files below with the size the
        // manifest lists for them.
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
        // Returning false from the callback ends the walk, so the first match is kept. The result
        // is null when nothing draws the sprite, and it points into the live scene, so it must be
        // looked up again after a scene change.
        const Engine::SpriteRenderer* found = nullptr;
        Engine::detail::ForEachLiveComponent([&](Engine::Component* c) {
            auto* r = dynamic_cast<const Engine::SpriteRenderer*>(c);
            if (r && r->sprite.name == sprite) found = r;
            return !found;
        });
        return found;
    }

    // Whether a shown text reads exactly `text`.
    static bool Showing(const std::string& text) {
        // Text in a hidden popup still exists as a component, so being active in the hierarchy is
        // part of the test. The variable is overwritten for each component visited, and the hit
        // survives because the walk stops there.
        bool found = false;
        Engine::detail::ForEachLiveComponent([&](Engine::Component* c) {
            auto* t = dynamic_cast<const Engine::UI::Text*>(c);
            found = t && t->text == text && c->gameObject().ActiveInHierarchy();
            return !found;
        });
        return found;
    }
    // Finds the live loader, or null if the scene has none. It is looked up afresh on each call
    // because loading a scene builds new objects.
    static Calvora::Utils::SceneBundleLoader* Loader() {
        Calvora::Utils::SceneBundleLoader* found = nullptr;
        Engine::detail::ForEachLiveComponent([&](Engine::Component* c) {
            found = dynamic_cast<Calvora::Utils::SceneBundleLoader*>(c);
            return !found;
        });
        return found;
    }
    // Serves the sample at /night/ with these files in place of the shipped ones, its manifest
    // listing their sizes and hashes.
    void Serve(const BundleContents& replaced = {}) {
        // The manifest is parsed again from disk on each call, so sizes and hashes from an earlier
        // replacement do not carry over.
        nlohmann::json listed = nlohmann::json::parse(*Engine::Files::ReadWhole(
            Engine::Assets::Path("bundles") / "night-street" / "manifest.json", 1 << 16));
        for (auto& file : listed["files"]) {
            const std::string name = file["name"];
            // A replacement takes effect only if the manifest lists its name, because the loop
            // runs over the listed files.
            const std::string& bytes = replaced.count(name) ? replaced.at(name) : contents.at(name);
            // Size and hash are computed from the bytes actually served. A replaced file therefore
            // matches its manifest entry, and a refusal has to come from what the file says.
            file["size"] = bytes.size();
            file["sha256"] = Engine::Digest::Sha256Hex(bytes);
            server.Respond("GET", "/night/" + name, 200, bytes);
        }
        server.Respond("GET", "/night/manifest.json", 200, listed.dump());
    }
    // The real start scene fetching the bundle over loopback, stepped until it has loaded or refused.
    Calvora::Utils::SceneBundleLoader* Fetch() {
        Calvora::Scenes::RegisterBundleStartScene(
            {server.Url("/night/manifest.json"), data_.Path() / "bundles"});
        runtime().LoadSceneNow("Loading");
        // The loop ends when the street is active or the loader reports a failure. The cap of 3000
        // frames keeps a stuck download from hanging the test, so callers still have to check
        // which outcome they got.
        for (int frame = 0; frame < 3000; ++frame) {
            if (Engine::SceneManager::ActiveSceneName() == "NightStreet" ||
                (Loader() && !Loader()->Failure().empty()))
                break;
            // Waiting briefly on the HTTP client gives the transfer time to move on, so the frames
            // are not used up before any data arrives.
            runtime().HttpClient().Wait(2);
            runtime().Step();
        }
        return Loader();
    }
    static const Engine::Popups::PopupTemplate& Template(const std::string& name) {
        const Engine::Popups::PopupTemplate* found = Engine::Popups::FindTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    BundleManifest manifest;
    BundleContents contents;
    TestSupport::FaultServer server;
};

TEST_F(BundleScenesTest, TheStreetShowsTheBundlesHowToPlayAndTheProgramsComesBackAfter) {
    // This is a copy, not a reference, because the bundle's scene puts its own template under the
    // same name and the original is needed for comparison later.
    const Engine::Popups::PopupTemplate programs = Template("HowToPlay");
    Serve();
    ASSERT_NE(Fetch(), nullptr);
    // Reaching the street also rules out a refusal or a timeout, and the loader's failure text is
    // printed if it did not get there.
    ASSERT_EQ(Engine::SceneManager::ActiveSceneName(), "NightStreet") << Loader()->Failure();

    auto renderer = Engine::RenderSystem::CreateOffscreen(runtime(), 1280, 720);
    ASSERT_NE(renderer, nullptr);
    renderer->enabled = false;
    // Shows the popup, checks its title and first page, and hides it again so that its words
    // cannot satisfy the next check. Instant transitions mean a single step is enough to show or
    // hide it.
    const auto look = [&](const std::string& title, const std::string& caption, const std::string& shot) {
        Engine::Popups::Popup popup = Engine::Popups::Get("HowToPlay");
        ASSERT_TRUE(popup.IsValid());
        popup.Show(Engine::Popups::Transition::Instant);
        runtime().Step();
        renderer->DrawFrame();
        // Screenshots are written only when this environment variable names a folder, so an
        // ordinary run leaves no files.
        if (const char* dir = std::getenv("TRUNDLO_TEST_SHOTS"))
            renderer->SaveScreenshot(std::filesystem::path(dir) / (shot + ".png"));
        EXPECT_TRUE(Showing(title)) << title;
        EXPECT_TRUE(Showing(caption)) << caption;
        popup.Hide(Engine::Popups::Transition::Instant);
        runtime().Step();
    };
    // The expected words come from the bundle's own page file, so the sample can be reworded
    // without touching the test.
    const nlohmann::json pages = nlohmann::json::parse(contents.at("pages.json"))["howToPlayPages"];
    look("Night street: how to play", pages[0]["text"], "night-street-how-to-play");

    // Loading one of the program's own scenes must bring its popup template back. The label count
    // is asserted first because the next line indexes into the list.
    runtime().LoadSceneNow("Game");
    const Engine::Popups::PopupTemplate& back = Template("HowToPlay");
    ASSERT_EQ(back.labels.size(), programs.labels.size());
    EXPECT_EQ(back.labels[0].text, programs.labels[0].text);
    const nlohmann::json own = nlohmann::json::parse(
        *Engine::Files::ReadWhole(Engine::Assets::Path("game.json"), 1 << 20))["howToPlayPages"];
    look(programs.labels[0].text, own[0]["text"], "game-how-to-play");
    EXPECT_FALSE(Showing(pages[0]["text"]));
}

TEST_F(BundleScenesTest, ABadPopupsOrPagesFileIsRefusedOnTheLoadingScreenAndNoSceneIsMade) {
    // The title is copied before any bundle is fetched, so the last check of each case compares
    // with the program's original words.
    const std::string title = Template("HowToPlay").labels.at(0).text;
    // Each case replaces one file and gives the start of the expected message, which names the
    // bundle, the file and, where there is one, the path to the faulty value, such as
    // labels[0].fontSize.
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"popup of the wrong shape", "popups.json",
         R"({"popups": {"HowToPlay": {"labels": [{"name": "Title", "text": "Night", "fontSize": "big"}]}}})",
         "night-street/popups.json: popups.HowToPlay.labels[0].fontSize: expected a number"},
        {"no popups", "popups.json", R"({"pages": []})", "night-street/popups.json: popups"},
        {"popups not JSON", "popups.json", "<html>", "night-street/popups.json: expected a JSON object"},
        {"page without words", "pages.json", R"({"howToPlayPages": [{"sprite": "HowToPlayTap"}]})",
         "night-street/pages.json: howToPlayPages[0]"},
        {"page picture nobody defines", "pages.json",
         R"({"howToPlayPages": [{"sprite": "NoSuchPicture", "text": "Jump"}]})",
         "night-street/pages.json: the page picture \"NoSuchPicture\" is not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({{c.file, c.bytes}});
        Calvora::Utils::SceneBundleLoader* loader = Fetch();
        ASSERT_NE(loader, nullptr);
        // The message is searched for the expected part rather than compared whole, so further
        // wording around it is allowed.
        EXPECT_NE(loader->Failure().find(c.problem), std::string::npos) << loader->Failure();
        ASSERT_NE(loader->statusText, nullptr);
        // The refusal has to reach the player: the status text equals the failure, the loading
        // screen stays up, and the active scene is still Loading.
        EXPECT_EQ(loader->statusText->text, loader->Failure()) << "the loading screen shows why";
        EXPECT_TRUE(loader->loadingScreen->ActiveInHierarchy());
        EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Loading");
        EXPECT_FALSE(Engine::SceneManager::IsRegistered("NightStreet"));
        EXPECT_EQ(Template("HowToPlay").labels.at(0).text, title) << "the program's popup is untouched";
    }
}

TEST_F(BundleScenesTest, TheSampleStreetIsANewSceneOnTheBundlesWorldAndTheProgramKeepsItsLook) {
    // If the street were already registered, the later check would pass without the bundle having
    // done anything.
    ASSERT_FALSE(Engine::SceneManager::IsRegistered("NightStreet"));
    // The program's sprite is kept by value, so the comparisons below would notice a change to the
    // library entry.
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
    // The drawn sprite is taken from the renderer, not the library. The two must differ here: the
    // street draws its darker building while the library entry under the same name stays as it
    // was.
    const Engine::SpriteRenderer* building = Drawing("Building1");
    ASSERT_NE(building, nullptr);
    EXPECT_NE(building->sprite.color, programs.color);
    EXPECT_LT(building->sprite.color.r, programs.color.r);
    EXPECT_EQ(Engine::Sprites::Get("Building1"), programs) << "building the street leaves them too";
    // Being built is not enough: the street must also run its game flow and reach InGame within
    // 400 steps.
    ASSERT_TRUE(runtime().StepUntil(
        [] {
            return Calvora::Trundlo::GameController::CurrentGameState() ==
                   Calvora::Trundlo::GameState::InGame;
        },
        400));

    // Going back to the program's scene must draw the original building again, equal in the whole
    // sprite and not just in colour.
    runtime().LoadSceneNow("Game");
    building = Drawing("Building1");
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->sprite, programs);
}

TEST_F(BundleScenesTest, ABundleThatCannotBeMadeWholeRegistersNoScene) {
    // The faulty scene is added after the sample's good one, so its failure comes when NightStreet
    // has already been accepted. This is what puts the all-or-nothing rule to the test.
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
        // The last scene is the added one, so each case swaps its roles and the bytes of
        // broken.json while the good scene stays the same.
        two.scenes.back().files = c.roles;
        auto made = Calvora::Scenes::RegisterBundleScenes(two, files);
        ASSERT_FALSE(made);
        EXPECT_NE(made.error().find(c.problem), std::string::npos) << made.error();
        // One bad scene must keep out the whole bundle; registering scenes one by one as they are
        // read would leave NightStreet behind.
        EXPECT_FALSE(Engine::SceneManager::IsRegistered("NightStreet")) << "the good scene before it neither";
        EXPECT_FALSE(Engine::SceneManager::IsRegistered("Broken"));
    }
}

}  // namespace
