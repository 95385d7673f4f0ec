#include "scenes/bundle_scenes.h"

#include <memory>
#include <vector>

#include "platform/json_reader.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "scenes/game_scene.h"
#include "scenes/world_config.h"

namespace Calvora::Scenes {

namespace {

// The bundle's sprites over the program's own for as long as it lives; the program's come back
// after. Sprites the program lacks stay defined: nothing of the program draws them.
class BundleSprites {
public:
    BundleSprites(const std::string& name, const std::string& text) {
        const Engine::Json::Document file = Engine::Json::Document::Parse(name, text);
        for (const std::string& sprite : file.Root()["sprites"].Keys())
            if (Engine::Sprites::Has(sprite)) saved_.push_back(Engine::Sprites::Get(sprite));
    }
    ~BundleSprites() {
        for (Engine::Sprite& sprite : saved_) Engine::Sprites::Define(std::move(sprite));
    }
    BundleSprites(const BundleSprites&) = delete;
    BundleSprites& operator=(const BundleSprites&) = delete;

private:
    std::vector<Engine::Sprite> saved_;
};

struct Street {
    std::string name;
    std::string source;  // "<bundle>/<file>", as problems name it
    std::shared_ptr<const std::string> world;
};

void BuildStreet(const Street& street) {
    const BundleSprites sprites(street.source, *street.world);
    Engine::Json::Document file = Engine::Json::Document::Parse(street.source, *street.world);
    BuildGameScene(ReadWorldConfig(file));
}

constexpr Engine::Color kNight{0.08f, 0.09f, 0.16f, 1};
constexpr Engine::Color kPaper{0.95f, 0.93f, 0.86f, 1};
constexpr Engine::Color kTrack{0.22f, 0.23f, 0.32f, 1};
constexpr Engine::Color kFill{1.0f, 0.76f, 0.18f, 1};

}  // namespace

Engine::Status RegisterBundleScenes(const Utils::BundleManifest& manifest,
                                    const Utils::BundleContents& contents) {
    std::vector<Street> streets;
    for (const Utils::BundleScene& scene : manifest.scenes) {
        for (const auto& [role, fileName] : scene.files)
            if (role != "world")
                return Engine::Fail("the scene \"" + scene.name + "\" names a file for \"" + role +
                                    "\", which this program does not read (it reads \"world\")");
        const auto world = scene.files.find("world");
        if (world == scene.files.end())
            return Engine::Fail("the scene \"" + scene.name + "\" names no \"world\" file");
        const auto text = contents.find(world->second);
        if (text == contents.end()) return Engine::Fail(world->second + " is not among the bundle's files");
        Street street{scene.name, manifest.bundle + "/" + world->second,
                      std::make_shared<const std::string>(text->second)};
        // Read once here so that a refused world registers nothing; its sprites go back after.
        const BundleSprites sprites(street.source, *street.world);
        Engine::Json::Document file = Engine::Json::Document::Parse(street.source, *street.world);
        const WorldConfig config = ReadWorldConfig(file);
        if (config.refused) {
            std::string problems;
            for (const std::string& problem : file.Refusals())
                problems += (problems.empty() ? "" : "; ") + problem;
            return Engine::Fail(problems);
        }
        streets.push_back(std::move(street));
    }
    for (const Street& street : streets)
        Engine::SceneManager::Register(street.name, [street] { BuildStreet(street); });
    return {};
}

void RegisterBundleStartScene(const BundleStartOptions& options) {
    Engine::SceneManager::Register("Loading", [options] {
        using namespace Engine::UI;
        Engine::GameObject* screen = CreateCanvas("LoadingScreen", 30);
        screen->SetActive(false);
        CreateImage(screen, "Backdrop", Stretched(), "", kNight);
        CreateText(screen, "Title", "Trundlo", PlaceAt({0.5f, 0.5f}, {0, -160}, {900, 120}), 96, kPaper);
        Text* status =
            CreateText(screen, "Status", "", PlaceAt({0.5f, 0.5f}, {0, 110}, {1500, 150}), 40, kPaper);
        CreateImage(screen, "Track", PlaceAt({0.5f, 0.5f}, {0, 10}, {900, 36}), "", kTrack);
        Image* bar = CreateImage(screen, "Bar", PlaceAt({0.5f, 0.5f}, {0, 10}, {900, 36}), "", kFill);

        Engine::GameObject* object = Engine::CreateObject("SceneBundleLoader");
        object->SetActive(false);
        auto* loader = object->AddComponent<Utils::SceneBundleLoader>();
        loader->url = options.url;
        loader->cacheFolder = options.cacheFolder;
        loader->loadingScreen = screen;
        loader->progressBar = bar;
        loader->statusText = status;
        loader->registerScenes = RegisterBundleScenes;
        object->SetActive(true);
    });
}

}  // namespace Calvora::Scenes
