#include "trundlo/desktop.h"

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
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
#include "trundlo/best_run.h"
#include "trundlo/bundle_start.h"
#include "trundlo/play_chain.h"
#include "trundlo/replay_player.h"
#include "trundlo/run_recorder.h"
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

// A recorded run played again in the window: only closing it is heard (the recording plays), and
// real frames are paced to the frame rate.
class ReplayWindowFrames : public FrameDriver {
public:
    ReplayWindowFrames(Engine::Runtime& runtime, Engine::DesktopWindow& window)
        : runtime_(runtime), window_(window) {}
    bool Step() override {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) Engine::Application::Quit();
        if (Engine::Application::QuitRequested()) return true;
        runtime_.Step();
        ++count;
        window_.Present();
        Pace();
        return true;
    }
    void StepUncounted(int) override {}

private:
    void Pace() {
        const std::uint64_t frequency = SDL_GetPerformanceFrequency();
        const std::uint64_t interval =
            frequency / static_cast<std::uint64_t>(std::max(1, Engine::Application::TargetFrameRate()));
        const std::uint64_t now = SDL_GetPerformanceCounter();
        if (next_ == 0 || now > next_ + interval * 4) {
            next_ = now + interval;
            return;
        }
        if (now < next_) SDL_Delay(static_cast<std::uint32_t>((next_ - now) * 1000 / frequency));
        next_ += interval;
    }

    Engine::Runtime& runtime_;
    Engine::DesktopWindow& window_;
    std::uint64_t next_ = 0;
};

int ReplayInWindow(const Options& options, const Trundlo::Replay::Recording& recording) {
    // Nothing of the player's is read or written: preferences stay in memory.
    Engine::RuntimeConfig config;
    config.seed = recording.seed;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(recording.seed);
    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());
    Engine::DesktopWindow window(runtime, Engine::WindowConfig{});
    if (!window.IsOpen()) return 1;
    if (options.mute) {
        Trundlo::GameSettings muted = Trundlo::LoadSettings();
        muted.muted = true;
        Trundlo::OverrideSettings(muted);
    }
    Engine::Audio::OpenOutput();
    ReplayWindowFrames frames(runtime, window);
    const int code = PlayReplay(recording, options, runtime, frames);
    Engine::Audio::CloseOutput();
    return code;
}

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

int RunDesktop(const Options& options, const Trundlo::Replay::Recording* replay) {
    if (replay) return ReplayInWindow(options, *replay);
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
    const Engine::Status servicesStarted = services.Start(runtime, serviceOptions);
    const bool started = servicesStarted.has_value();
    if (started) {
        if (Services::LocalStore* store = services.Store()) store->SetAskPlayer(AskInAWindow);
        Scenes::BootOptions boot;
        boot.wallet = services.WalletConfig();
        Scenes::RegisterBootScene(boot);
    } else {
        Engine::Debug::LogError("Services not started: " + servicesStarted.error());
    }
    WindowFrames frames(window);
    RunRecorder recorder(runtime, config.seed, started);
    // A bundle's street is not the program's own road: its runs are not kept as the best run's.
    BestRun best(runtime, recorder, run.bundle ? std::filesystem::path() : config.dataDir);
    int code = 0;
    if (started && run.bundle) {
        // The bundle's street in the window, counted from its start as headless; a failure stays on
        // the loading screen with its reason until the window closes.
        LoadBundleStartScene(runtime, run.bundleUrl.empty() ? services.SampleBundleUrl() : run.bundleUrl);
        if (const std::string failure = AwaitBundleStreet(frames); !failure.empty())
            Engine::Debug::LogWarning(failure);
        code = PlayInWindow(run, frames);
    } else if (started && run.autoplay) {
        code = PlayFromMainMenu(run, runtime, frames, recorder);
        if (code == 0 && !SaveRecording(run.recordFile, recorder, frames.count)) code = 1;
    } else {
        // Without services the game still plays, with no main menu around it.
        runtime.LoadSceneNow(started ? "Boot" : "Game");
        code = PlayInWindow(run, frames);
        if (code == 0 &&
            !SaveRecording(run.recordFile, recorder, started ? std::nullopt : std::optional(frames.count)))
            code = 1;
    }
    Engine::Audio::CloseOutput();
    Trundlo::SetDisplay({});
    return code;
}

}  // namespace Calvora::App
