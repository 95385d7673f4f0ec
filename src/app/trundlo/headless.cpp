#include "trundlo/headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "runtime/render/render_system.h"
#include "runtime/runtime.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "services/local_services.h"
#include "trundlo/autopilot.h"
#include "trundlo/menu_player.h"
#include "trundlo/startup_files.h"
#include "trundlo/summary.h"
#include "world/util.h"

namespace Calvora::App {

namespace {
// Frames the startup chain may take over loopback before the autopilot plays without it.
constexpr int kStartupFrames = 20000;
// The main menu's frame at which the autopilot presses play, once the start-up is over.
constexpr std::int64_t kPressFrame = 180;
// A run that is to end in a crash still stops after this many frames (almost five hours of play).
constexpr std::int64_t kLongestRun = 1000000;
// Frames to wait for the last balance and leaderboard answers.
constexpr int kFinalFrames = 3000;

// Steps frames and writes the screenshots that are asked for.
class Frames {
public:
    Frames(Engine::Runtime& runtime, const Options& options) : runtime_(runtime), options_(options) {}

    bool Open() {
        // Frames are drawn only when they are wanted as pictures.
        if (options_.screenshotDir.empty()) return true;
        std::error_code ec;
        std::filesystem::create_directories(options_.screenshotDir, ec);
        renderer_ = Engine::RenderSystem::CreateOffscreen(runtime_, 1280, 720);
        if (!renderer_) {
            std::cerr << "trundlo: cannot draw frames for screenshots\n";
            return false;
        }
        renderer_->enabled = false;
        return true;
    }

    // One counted frame; false when a screenshot could not be written.
    bool Step() {
        const bool shoot = renderer_ && (count + 1) % options_.every == 0;
        if (renderer_) renderer_->enabled = shoot;
        runtime_.Step();
        ++count;
        if (!shoot) return true;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(count));
        if (renderer_->SaveScreenshot(options_.screenshotDir / name)) return true;
        std::cerr << "trundlo: cannot write " << (options_.screenshotDir / name).string() << "\n";
        return false;
    }
    // A frame outside the run's count (start-up, the end), never drawn.
    void StepUncounted(int waitMs) {
        runtime_.HttpClient().Wait(waitMs);
        if (renderer_) renderer_->enabled = false;
        runtime_.Step();
    }

    std::int64_t count = 0;

private:
    Engine::Runtime& runtime_;
    const Options& options_;
    std::unique_ptr<Engine::RenderSystem> renderer_;
};

bool Playing() {
    using Trundlo::GameState;
    if (!Trundlo::GameController::_instance) return false;
    const GameState state = Trundlo::GameController::CurrentGameState();
    return state == GameState::InGame || state == GameState::CountDown || state == GameState::StartMenu;
}

// The game scene straight away, with no services: a run as the tests of the game know it.
int RunGameOnly(const Options& options, Engine::Runtime& runtime) {
    RunObserver observer;
    runtime.LoadSceneNow("Game");
    std::unique_ptr<Autopilot> autopilot;
    if (options.autoplay) autopilot = std::make_unique<Autopilot>(options.seed, options.skill);
    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    // A run is over once its game-over choices are up; a second after that is enough to show them.
    std::int64_t endAt = options.maxFrames;
    while (frames.count < endAt && !Engine::Application::QuitRequested()) {
        if (autopilot) autopilot->Think();
        if (!frames.Step()) return 1;
        observer.Watch();
        if (observer.choicesOffered && endAt == options.maxFrames) endAt = std::min(endAt, frames.count + 60);
    }
    if (options.summary)
        std::cout << ToJsonLine(CollectSummary(options.seed, frames.count, observer)) << std::endl;
    return 0;
}

// From the Boot scene with the local services: the autopilot waits for the startup chain, presses
// play, plays, and at each game over continues with Zinnets up to --continues times, then goes home.
int RunFromBoot(const Options& options, Engine::Runtime& runtime) {
    Services::LocalServices services;
    std::string error;
    Services::LocalServicesOptions serviceOptions;
    serviceOptions.dataFolder = runtime.Config().dataDir;
    if (!services.Start(runtime, serviceOptions, error)) {
        std::cerr << "trundlo: " << error << "\n";
        return 1;
    }
    Scenes::BootOptions boot;
    boot.wallet = services.WalletConfig();
    Scenes::RegisterBootScene(boot);

    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    MenuPlayer menu(options.continues, options.adContinue, options.shop);
    runtime.LoadSceneNow("Boot");
    for (int i = 0; i < kStartupFrames && !menu.StartupEnded() && !Engine::Application::QuitRequested(); ++i)
        frames.StepUncounted(1);

    // The start-up's messages hide themselves; a tap meant for the auto must not land on one. Play
    // is pressed at a fixed frame, so how fast the services answered never changes the run.
    for (int i = 0; i < kStartupFrames &&
                    (Engine::Popups::VisibleCount() > 0 || Engine::Time::FrameCount() < kPressFrame);
         ++i)
        frames.StepUncounted(1);
    // Shopping first, through the shop rows, as a player would.
    for (int i = 0; i < kStartupFrames && menu.Shopping(); ++i) {
        if (!Engine::Popups::VisibleCount("YesAndNo")) runtime.HttpClient().Wait(1);
        frames.StepUncounted(1);
    }
    for (int i = 0; i < kStartupFrames && Engine::Popups::VisibleCount() > 0; ++i) frames.StepUncounted(1);
    // The run plays as a run started straight away would, whatever the start-up drew.
    Trundlo::Util::Seed(options.seed);
    Engine::Random::InitState(options.seed);
    if (!menu.PressPlay()) {
        std::cerr << "trundlo: the main menu has no play button\n";
        return 1;
    }
    frames.StepUncounted(0);  // the frame the press lands in; the game scene is built at its end
    menu.AfterFrame();

    RunObserver observer;
    observer.originFrame = Engine::Time::FrameCount();
    int runs = 0;
    std::unique_ptr<Autopilot> autopilot = std::make_unique<Autopilot>(options.seed, options.skill);
    std::optional<RunSummary> last;
    int loads = Engine::SceneManager::LoadCount();
    // --max-frames bounds each run of the chain, so a long first run leaves the continues their turn.
    // Asked for continues and no bound, a run plays until it crashes, as a player's would.
    const std::int64_t runBound =
        options.continues > 0 && !options.maxFramesGiven ? kLongestRun : options.maxFrames;
    std::int64_t runStart = 0;
    while (frames.count - runStart < runBound && !menu.Finished() && !Engine::Application::QuitRequested()) {
        if (Engine::SceneManager::LoadCount() != loads) {
            // A continued run: fresh hands for a fresh scene.
            loads = Engine::SceneManager::LoadCount();
            runStart = frames.count;
            autopilot =
                std::make_unique<Autopilot>(options.seed + static_cast<std::uint32_t>(++runs), options.skill);
        }
        const bool playing = Playing();
        if (playing) autopilot->Think();
        // Between runs the wallet's answers are awaited, not raced past.
        if (!playing) runtime.HttpClient().Wait(1);
        if (!frames.Step()) return 1;
        observer.Watch();
        menu.AfterFrame();
        if (Trundlo::GameController::_instance) last = CollectSummary(options.seed, frames.count, observer);
        menu.Decide();
    }

    menu.RequestFinalNumbers();
    for (int i = 0; i < kFinalFrames && !menu.FinalNumbersArrived(); ++i) frames.StepUncounted(1);

    if (options.summary) {
        RunSummary summary = last ? *last : CollectSummary(options.seed, frames.count, observer);
        summary.frames = frames.count;
        summary.services = menu.summary;
        std::cout << ToJsonLine(summary) << std::endl;
    }
    return 0;
}
}  // namespace

int RunHeadless(const Options& options) {
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seed;
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(options.seed);
    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());
    return options.autoplay ? RunFromBoot(options, runtime) : RunGameOnly(options, runtime);
}

}  // namespace Calvora::App
