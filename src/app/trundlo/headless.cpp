#include "trundlo/headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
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
#include "trundlo/best_run.h"
#include "trundlo/bundle_start.h"
#include "trundlo/play_chain.h"
#include "trundlo/replay_player.h"
#include "trundlo/run_recorder.h"
#include "trundlo/startup_files.h"
#include "trundlo/summary.h"
#include "world/util.h"

namespace Calvora::App {

namespace {

// Steps frames and writes the screenshots that are asked for.
class Frames : public FrameDriver {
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
    bool Step() override {
        const bool shoot = renderer_ && (count + 1) % options_.every == 0;
        if (renderer_) renderer_->enabled = shoot;
        runtime_.Step();
        ++count;
        return !shoot || Save("frame", count);
    }
    // A frame outside the run's count (the main menu at start-up, the end); every Nth of them is
    // written as menu-NNNNNN.png, counted apart from the run's frames.
    void StepUncounted(int waitMs) override {
        runtime_.HttpClient().Wait(waitMs);
        const bool shoot = renderer_ && (uncounted_ + 1) % options_.every == 0;
        if (renderer_) renderer_->enabled = shoot;
        runtime_.Step();
        ++uncounted_;
        if (shoot) Save("menu", uncounted_);
    }

private:
    bool Save(const char* kind, std::int64_t frame) {
        char name[40];
        std::snprintf(name, sizeof name, "%s-%06lld.png", kind, static_cast<long long>(frame));
        if (renderer_->SaveScreenshot(options_.screenshotDir / name)) return true;
        std::cerr << "trundlo: cannot write " << (options_.screenshotDir / name).string() << "\n";
        return false;
    }

    Engine::Runtime& runtime_;
    const Options& options_;
    std::unique_ptr<Engine::RenderSystem> renderer_;
    std::int64_t uncounted_ = 0;
};

// The game scene that is in, played to its end; `afterRun` (when given) comes before the summary,
// and its false ends with status 1.
int PlayGameScene(const Options& options, Frames& frames, RunObserver& observer,
                  const std::function<bool()>& afterRun) {
    std::unique_ptr<Autopilot> autopilot;
    if (options.autoplay) autopilot = std::make_unique<Autopilot>(options.seed, options.skill);
    // A run is over once its game-over choices are up; a second after that is enough to show them.
    std::int64_t endAt = options.maxFrames;
    while (frames.count < endAt && !Engine::Application::QuitRequested()) {
        if (autopilot) autopilot->Think();
        if (!frames.Step()) return 1;
        observer.Watch();
        if (observer.choicesOffered && endAt == options.maxFrames) endAt = std::min(endAt, frames.count + 60);
    }
    if (afterRun && !afterRun()) return 1;
    if (options.summary)
        std::cout << ToJsonLine(CollectSummary(options.seed, frames.count, observer)) << std::endl;
    return 0;
}

// The game scene straight away, with no services: a run as the tests of the game know it.
int RunGameOnly(const Options& options, Engine::Runtime& runtime) {
    RunObserver observer;
    RunRecorder recorder(runtime, options.seed, false);
    BestRun best(runtime, recorder, runtime.Config().dataDir);
    runtime.LoadSceneNow("Game");
    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    return PlayGameScene(options, frames, observer,
                         [&] { return SaveRecording(options.recordFile, recorder, frames.count); });
}

// A scene bundle's street, fetched by the start scene: from the local bundle server unless an
// address is given, so only then are the local services started.
int RunBundle(const Options& options, Engine::Runtime& runtime) {
    Services::LocalServices services;
    std::string url = options.bundleUrl;
    if (url.empty()) {
        Services::LocalServicesOptions serviceOptions;
        serviceOptions.dataFolder = runtime.Config().dataDir;
        if (const Engine::Status started = services.Start(runtime, serviceOptions); !started) {
            std::cerr << "trundlo: " << started.error() << "\n";
            return 1;
        }
        url = services.SampleBundleUrl();
        if (url.empty()) {
            std::cerr << "trundlo: the assets folder has no scene bundles to serve\n";
            return 1;
        }
    }
    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    LoadBundleStartScene(runtime, url);
    if (const std::string failure = AwaitBundleStreet(frames); !failure.empty()) {
        std::cerr << "trundlo: " << failure << "\n";
        return 1;
    }
    // The street is built and starts in the next frame, as "Game" does after its load.
    RunObserver observer;
    observer.originFrame = Engine::Time::FrameCount();
    return PlayGameScene(options, frames, observer, {});
}

// From the Boot scene with the local services.
int RunFromBoot(const Options& options, Engine::Runtime& runtime) {
    Services::LocalServices services;
    Services::LocalServicesOptions serviceOptions;
    serviceOptions.dataFolder = runtime.Config().dataDir;
    if (const Engine::Status started = services.Start(runtime, serviceOptions); !started) {
        std::cerr << "trundlo: " << started.error() << "\n";
        return 1;
    }
    Scenes::BootOptions boot;
    boot.wallet = services.WalletConfig();
    Scenes::RegisterBootScene(boot);

    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    RunRecorder recorder(runtime, options.seed, true);
    BestRun best(runtime, recorder, runtime.Config().dataDir);
    const int code = PlayFromMainMenu(options, runtime, frames, recorder);
    return code == 0 && !SaveRecording(options.recordFile, recorder, frames.count) ? 1 : code;
}

// A recorded run again, with no services and nothing kept: preferences stay in memory.
int RunReplayHeadless(const Options& options, const Trundlo::Replay::Recording& recording) {
    Engine::RuntimeConfig config;
    config.seed = recording.seed;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(recording.seed);
    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());
    Frames frames(runtime, options);
    if (!frames.Open()) return 1;
    return PlayReplay(recording, options, runtime, frames);
}
}  // namespace

int RunHeadless(const Options& options, const Trundlo::Replay::Recording* replay) {
    if (replay) return RunReplayHeadless(options, *replay);
    Engine::RuntimeConfig config;
    config.dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    config.seed = options.seed;
    config.editor = options.dev;
    Engine::Runtime runtime(config);
    Trundlo::Util::Seed(options.seed);
    if (auto scenes = Scenes::RegisterScenes({}); !scenes) return RefuseToStart(scenes.error());
    if (options.bundle) return RunBundle(options, runtime);
    return options.autoplay ? RunFromBoot(options, runtime) : RunGameOnly(options, runtime);
}

}  // namespace Calvora::App
