/*
 * Turns the scenes of a downloaded bundle into playable streets. RegisterBundleScenes reads and
 * checks the files of the manifest's scenes into Street records first, and only then registers one
 * builder per record. When such a scene is loaded, BuildStreet parses the world text again with
 * the program's sprites saved aside, and hands popups and pages to a component that keeps them in
 * place until the scene goes. RegisterBundleStartScene sets up the loader and gives it
 * RegisterBundleScenes to call.
 */
#include "scenes/bundle_scenes.h"

#include <memory>
#include <vector>

#include "platform/json_reader.h"
#include "platform/popups.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "scenes/game_scene.h"
#include "scenes/how_to_play.h"
#include "scenes/world_config.h"

namespace Calvora::Scenes {

namespace {

// The bundle's sprites over the program's own for as long as it lives; the program's come back
// after. Sprites the program lacks stay defined: nothing of the program draws them.
class BundleSprites {
public:
    // Only saves the program's sprites whose names the world also uses; it defines nothing itself.
    // It must therefore be made before ReadWorldConfig runs, or it would save sprites already
    // replaced.
    BundleSprites(const std::string& name, const std::string& text) {
        const Engine::Json::Document file = Engine::Json::Document::Parse(name, text);
        for (const std::string& sprite : file.Root()["sprites"].Keys())
            if (Engine::Sprites::Has(sprite)) saved_.push_back(Engine::Sprites::Get(sprite));
    }
    // Runs on the early returns of RegisterBundleScenes too, so a refused file still leaves the
    // program its own sprites.
    ~BundleSprites() {
        for (Engine::Sprite& sprite : saved_) Engine::Sprites::Define(std::move(sprite));
    }
    // A copy would put the program's sprites back as soon as the first of the two died, while the
    // other was still in use.
    BundleSprites(const BundleSprites&) = delete;
    BundleSprites& operator=(const BundleSprites&) = delete;

private:
    std::vector<Engine::Sprite> saved_;
};

// The bundle's popup templates and how-to-play pages over the program's for as long as the street
// is the scene; the program's come back when it goes. Templates the program lacks stay registered:
// nothing of the program shows them.
class BundlePopups : public Engine::Component {
public:
    // Null when the scene names no such file. The lists are shared with the registered Street, so
    // loading the scene again needs no second reading of them.
    std::shared_ptr<const std::vector<Engine::Popups::PopupTemplate>> templates;
    std::shared_ptr<const std::vector<HowToPlayPage>> pages;

    void Awake() override {
        if (templates)
            for (const Engine::Popups::PopupTemplate& popup : *templates) {
                // Copied before Register puts the bundle's template under the same name. A name
                // the program lacks leaves nothing to put back.
                if (const Engine::Popups::PopupTemplate* own = Engine::Popups::FindTemplate(popup.name))
                    saved_.push_back(*own);
                Engine::Popups::Register(popup);
            }
        if (pages) {
            // Pages are replaced as one list, not by name, so the whole list is kept.
            savedPages_ = HowToPlayPages();
            RegisterHowToPlay(*pages);
        }
    }
    void OnDestroy() override {
        for (Engine::Popups::PopupTemplate& popup : saved_) Engine::Popups::Register(std::move(popup));
        saved_.clear();
        // Without pages nothing was saved, and registering the empty list would wipe the program's
        // own pages.
        if (pages) RegisterHowToPlay(std::move(savedPages_));
    }

private:
    std::vector<Engine::Popups::PopupTemplate> saved_;
    std::vector<HowToPlayPage> savedPages_;
};

// What a street needs to be built, read and checked beforehand. The large parts sit behind shared
// pointers, so copying a Street into its builder does not copy the texts.
struct Street {
    std::string name;
    std::string source;  // "<bundle>/<file>", as problems name it
    std::shared_ptr<const std::string> world;
    std::shared_ptr<const std::vector<Engine::Popups::PopupTemplate>> popups;
    std::shared_ptr<const std::vector<HowToPlayPage>> pages;
};

// Runs at each load of the scene, not just the first, so it takes its Street as const and leaves
// it unchanged.
void BuildStreet(const Street& street) {
    if (street.popups || street.pages) {
        auto* content = Engine::CreateObject("BundlePopups")->AddComponent<BundlePopups>();
        content->templates = street.popups;
        content->pages = street.pages;
    }
    // Declared before the world is read and alive until the function returns, so the scene is
    // built with the bundle's sprites and the program's come back right after.
    const BundleSprites sprites(street.source, *street.world);
    Engine::Json::Document file = Engine::Json::Document::Parse(street.source, *street.world);
    // Reads the world anew because the sprites it defined at registration were put back then. A
    // refused file never gets this far, as it would have stopped the registration.
    BuildGameScene(ReadWorldConfig(file));
}

// The text of the file the scene names for `role`; null when it names none.
Engine::Result<const std::string*> RoleFile(const Utils::BundleScene& scene,
                                            const Utils::BundleContents& contents, const std::string& role) {
    // There are three outcomes: an error when the scene names a file the bundle lacks, a
    // successful null when it names none, and otherwise the text. Callers must test the result
    // first and then the pointer.
    const auto named = scene.files.find(role);
    if (named == scene.files.end()) return nullptr;
    const auto text = contents.find(named->second);
    if (text == contents.end()) return Engine::Fail(named->second + " is not among the bundle's files");
    // Points into `contents` rather than copying, so it is good only as long as `contents` is.
    return &text->second;
}

// The problems "a" and "b" give "a; b"; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& problems) {
    std::string joined;
    for (const std::string& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
    return joined;
}

// The pages, each of whose pictures the program or the bundle's world defines; fails on any
// page or picture of the wrong shape.
Engine::Result<std::vector<HowToPlayPage>> ReadPages(const std::string& source, const std::string& text) {
    // The world file must have been read before this, since the picture checks below look for its
    // sprites among the defined ones.
    Engine::Json::Document file = Engine::Json::Document::Parse(source, text);
    if (file.Refused()) return Engine::Fail(Joined(file.Refusals()));
    std::vector<HowToPlayPage> pages = ReadHowToPlayPages(file);
    // Stricter than the world file: a problem that does not refuse the document still fails the
    // pages here.
    if (!file.Problems().empty()) return Engine::Fail(Joined(file.Problems()));
    for (const HowToPlayPage& page : pages) {
        // The page's own picture is required, so an empty name is looked up like another. In the
        // art list below an empty name is passed over.
        if (!Engine::Sprites::Has(page.sprite))
            return Engine::Fail(source + ": the page picture \"" + page.sprite + "\" is not defined");
        for (const PageArt& art : page.art)
            if (!art.sprite.empty() && !Engine::Sprites::Has(art.sprite))
                return Engine::Fail(source + ": the page picture \"" + art.sprite + "\" is not defined");
    }
    return pages;
}

constexpr Engine::Color kNight{0.08f, 0.09f, 0.16f, 1};
constexpr Engine::Color kPaper{0.95f, 0.93f, 0.86f, 1};
constexpr Engine::Color kTrack{0.22f, 0.23f, 0.32f, 1};
constexpr Engine::Color kFill{1.0f, 0.76f, 0.18f, 1};

}  // namespace

// Works in two passes: the first can fail and registers nothing, the second cannot fail here. Keep
// new checks in the first.
Engine::Status RegisterBundleScenes(const Utils::BundleManifest& manifest,
                                    const Utils::BundleContents& contents) {
    std::vector<Street> streets;
    for (const Utils::BundleScene& scene : manifest.scenes) {
        // Only role names are checked here; whether the named files are present is left to
        // RoleFile.
        for (const auto& [role, fileName] : scene.files)
            if (role != "world" && role != "popups" && role != "pages")
                return Engine::Fail("the scene \"" + scene.name + "\" names a file for \"" + role +
                                    "\", which this program does not read (it reads \"world\", \"popups\" "
                                    "and \"pages\")");
        const auto world = RoleFile(scene, contents, "world");
        if (!world) return Engine::Fail(world.error());
        // The world is the one required role. For popups and pages a null means that the program's
        // own stay in use.
        if (!*world) return Engine::Fail("the scene \"" + scene.name + "\" names no \"world\" file");
        // at() throws for a role the scene does not name, so call this only once RoleFile has
        // found the role. Bundle "b" and file "w.json" give "b/w.json".
        const auto source = [&](const std::string& role) {
            return manifest.bundle + "/" + scene.files.at(role);
        };
        // The text is copied because the builder runs after this function has returned, when
        // `contents` may be gone.
        Street street{scene.name, source("world"), std::make_shared<const std::string>(**world), nullptr,
                      nullptr};
        // Read once here so that a refused file registers nothing; the world's sprites go back after.
        const BundleSprites sprites(street.source, *street.world);
        Engine::Json::Document file = Engine::Json::Document::Parse(street.source, *street.world);
        // Besides giving a config to check, this defines the world's sprites, which ReadPages
        // below needs. The config itself is dropped, as BuildStreet reads its own.
        const WorldConfig config = ReadWorldConfig(file);
        if (config.refused) return Engine::Fail(Joined(file.Refusals()));
        const auto popups = RoleFile(scene, contents, "popups");
        if (!popups) return Engine::Fail(popups.error());
        if (*popups) {
            // The templates are only kept here; BundlePopups registers them when the street is
            // loaded.
            auto read = Engine::Popups::ReadTemplates(**popups, source("popups"));
            if (!read) return Engine::Fail(read.error());
            street.popups =
                std::make_shared<const std::vector<Engine::Popups::PopupTemplate>>(std::move(*read));
        }
        const auto pages = RoleFile(scene, contents, "pages");
        if (!pages) return Engine::Fail(pages.error());
        if (*pages) {
            auto read = ReadPages(source("pages"), **pages);
            if (!read) return Engine::Fail(read.error());
            street.pages = std::make_shared<const std::vector<HowToPlayPage>>(std::move(*read));
        }
        streets.push_back(std::move(street));
    }
    // The builder takes its street by value, since the vector dies with this function.
    for (const Street& street : streets)
        Engine::SceneManager::Register(street.name, [street] { BuildStreet(street); });
    return {};
}

void RegisterBundleStartScene(const BundleStartOptions& options) {
    Engine::SceneManager::Register("Loading", [options] {
        using namespace Engine::UI;
        // Parts are made from back to front: the bar comes after the track at the same place and
        // size, and so covers it as it fills.
        Engine::GameObject* screen = CreateCanvas("LoadingScreen", 30);
        screen->SetActive(false);
        CreateImage(screen, "Backdrop", Stretched(), "", kNight);
        CreateText(screen, "Title", "Trundlo", PlaceAt({0.5f, 0.5f}, {0, -160}, {900, 120}), 96, kPaper);
        Text* status =
            CreateText(screen, "Status", "", PlaceAt({0.5f, 0.5f}, {0, 110}, {1500, 150}), 40, kPaper);
        CreateImage(screen, "Track", PlaceAt({0.5f, 0.5f}, {0, 10}, {900, 36}), "", kTrack);
        Image* bar = CreateImage(screen, "Bar", PlaceAt({0.5f, 0.5f}, {0, 10}, {900, 36}), "", kFill);

        Engine::GameObject* object = Engine::CreateObject("SceneBundleLoader");
        // Inactive until its fields are set, so the loader does not start without its address or
        // screen.
        object->SetActive(false);
        auto* loader = object->AddComponent<Utils::SceneBundleLoader>();
        loader->url = options.url;
        loader->cacheFolder = options.cacheFolder;
        loader->loadingScreen = screen;
        loader->progressBar = bar;
        loader->statusText = status;
        // The loader calls this with the manifest and files it fetched; a failed Status tells it
        // that no scene was registered.
        loader->registerScenes = RegisterBundleScenes;
        object->SetActive(true);
    });
}

}  // namespace Calvora::Scenes
