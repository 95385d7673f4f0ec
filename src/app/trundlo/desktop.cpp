#include "trundlo/desktop.h"

#include <functional>
#include <memory>
#include <random>
#include <utility>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "runtime/render/window.h"
#include "runtime/runtime.h"
#include "runtime/webview/desktop_web_view.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "services/local_services.h"
#include "services/store/local_store.h"
#include "trundlo/startup_files.h"
#include "trundlo/web_view_screen.h"
#include "world/util.h"

namespace Calvora::App {

namespace {
// The local store's purchase dialog: the player says yes or no; closing it says no.
void AskInAWindow(const Engine::Backend::CatalogRecord& item, const std::string& price,
                  std::function<void(Services::LocalPurchaseOutcome)> answer) {
    Engine::Popups::Popup popup = Engine::Popups::Get("YesAndNo");
    if (!popup.IsValid()) return answer(Services::LocalPurchaseOutcome::Cancel);
    auto once = std::make_shared<std::function<void(Services::LocalPurchaseOutcome)>>(std::move(answer));
    const auto reply = [once](Services::LocalPurchaseOutcome outcome) {
        if (*once) std::exchange(*once, nullptr)(outcome);
    };
    popup.SetLabels({"Store", "Buy " + item.displayName + " for " + price + "?"});
    popup.SetButtonLabels({"Buy", "Cancel"});
    popup.SetButtonCallbacks({[popup, reply]() mutable {
                                  reply(Services::LocalPurchaseOutcome::Confirm);
                                  popup.Hide();
                              },
                              [popup, reply]() mutable {
                                  reply(Services::LocalPurchaseOutcome::Cancel);
                                  popup.Hide();
                              }},
                             Engine::Popups::CallbackMode::Once);
    popup.OnHidden([reply] { reply(Services::LocalPurchaseOutcome::Cancel); });
    popup.Show();
}
}  // namespace

int RunDesktop(const Options& options) {
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seedGiven ? options.seed : std::random_device{}();
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(config.seed);

    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());

    Engine::DesktopWindow window(runtime);
    if (!window.IsOpen()) return 1;
    Engine::Audio::SetMuted(options.mute);
    if (!options.mute) Engine::Audio::OpenOutput();

    // Wallet pages open in the window, over the game.
    Engine::Web::DesktopWebViews webViews;
    WebViewScreen::Create(webViews);

    // The wallet and the backend for this run: the local ones unless a real wallet is configured.
    Services::LocalServices services;
    Services::LocalServicesOptions serviceOptions;
    serviceOptions.dataFolder = config.dataDir;
    std::string error;
    if (services.Start(runtime, serviceOptions, error)) {
        if (Services::LocalStore* store = services.Store()) store->SetAskPlayer(AskInAWindow);
        Scenes::BootOptions boot;
        boot.wallet = services.WalletConfig();
        Scenes::RegisterBootScene(boot);
        runtime.LoadSceneNow("Boot");
    } else {
        // Without services the game still plays, with no main menu around it.
        Engine::Debug::LogError("Services not started: " + error);
        runtime.LoadSceneNow("Game");
    }
    window.Run();
    Engine::Audio::CloseOutput();
    return 0;
}

}  // namespace Calvora::App
