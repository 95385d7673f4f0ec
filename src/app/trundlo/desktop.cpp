#include "trundlo/desktop.h"

#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <utility>

#include "flow/game_controller.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "runtime/render/window.h"
#include "runtime/runtime.h"
#include "runtime/webview/desktop_web_view.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "screens/settings.h"
#include "services/local_services.h"
#include "services/store/local_store.h"
#include "trundlo/autopilot.h"
#include "trundlo/play_chain.h"
#include "trundlo/startup_files.h"
#include "trundlo/summary.h"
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
// The window's real frames, counted against the run's bound. A closed window ends the run as the
// frame loops see the quit request, not as a failure.
class WindowFrames : public FrameDriver {
public:
    explicit WindowFrames(Engine::DesktopWindow& window) : window_(window) {}
    bool Step() override {
        window_.RunFrame();
        ++count;
        return true;
    }
    void StepUncounted(int) override { window_.RunFrame(); }

private:
    Engine::DesktopWindow& window_;
};

// Frames until the window closes or, when --max-frames was given (or the autopilot plays), the
// bound; the autopilot plays the scene when asked, and the summary comes at the end.
int PlayInWindow(const Options& options, FrameDriver& frames) {
    RunObserver observer;
    std::unique_ptr<Autopilot> pilot;
    if (options.autoplay) pilot = std::make_unique<Autopilot>(options.seed, options.skill);
    const bool bounded = options.maxFramesGiven || options.autoplay;
    while ((!bounded || frames.count < options.maxFrames) && !Engine::Application::QuitRequested()) {
        if (pilot && Trundlo::GameController::_instance) pilot->Think();
        frames.Step();
        observer.Watch();
    }
    if (options.summary)
        std::cout << ToJsonLine(CollectSummary(options.seed, frames.count, observer)) << std::endl;
    return 0;
}
}  // namespace

int RunDesktop(const Options& options) {
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seedGiven ? options.seed : std::random_device{}();
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(config.seed);
    // The seed this run plays under, given or drawn, for the autopilot and the summary.
    Options run = options;
    run.seed = config.seed;

    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());

    // The stored settings, applied before the first frame; --mute silences this run only.
    const Trundlo::GameSettings& settings = Trundlo::LoadSettings();
    Engine::WindowConfig windowConfig;
    windowConfig.fullscreen = settings.fullscreen;
    Engine::DesktopWindow window(runtime, windowConfig);
    if (!window.IsOpen()) return 1;
    Trundlo::SetDisplay({.setFullscreen =
                             [&window](bool fullscreen) {
                                 if (window.IsFullscreen() != fullscreen) window.ToggleFullscreen();
                             },
                         .isFullscreen = [&window] { return window.IsFullscreen(); }});
    Trundlo::ApplySettings();
    if (options.mute) {
        Trundlo::GameSettings muted = settings;
        muted.muted = true;
        Trundlo::OverrideSettings(muted);
    }
    Engine::Audio::OpenOutput();
    // Attract mode plays at the stored skill unless the command line names one.
    if (!options.skillGiven) run.skill = settings.autopilotSkill / 100.0;

    // Wallet pages open in the window, over the game.
    Engine::Web::DesktopWebViews webViews;
    WebViewScreen::Create(webViews);

    // The wallet and the backend for this run: the local ones unless a real wallet is configured.
    Services::LocalServices services;
    Services::LocalServicesOptions serviceOptions;
    serviceOptions.dataFolder = config.dataDir;
    std::string error;
    const bool started = services.Start(runtime, serviceOptions, error);
    if (started) {
        if (Services::LocalStore* store = services.Store()) store->SetAskPlayer(AskInAWindow);
        Scenes::BootOptions boot;
        boot.wallet = services.WalletConfig();
        Scenes::RegisterBootScene(boot);
    } else {
        Engine::Debug::LogError("Services not started: " + error);
    }
    WindowFrames frames(window);
    int code = 0;
    if (started && run.autoplay) {
        code = PlayFromMainMenu(run, runtime, frames);
    } else {
        // Without services the game still plays, with no main menu around it.
        runtime.LoadSceneNow(started ? "Boot" : "Game");
        code = PlayInWindow(run, frames);
    }
    Engine::Audio::CloseOutput();
    Trundlo::SetDisplay({});
    return code;
}

}  // namespace Calvora::App
