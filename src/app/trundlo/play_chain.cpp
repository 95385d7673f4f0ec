#include "trundlo/play_chain.h"

#include <iostream>
#include <memory>
#include <optional>

#include "flow/game_controller.h"
#include "platform/engine.h"
#include "platform/popups.h"
#include "trundlo/autopilot.h"
#include "trundlo/menu_player.h"
#include "trundlo/run_recorder.h"
#include "trundlo/summary.h"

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

bool Playing() {
    using Trundlo::GameState;
    if (!Trundlo::GameController::_instance) return false;
    const GameState state = Trundlo::GameController::CurrentGameState();
    return state == GameState::InGame || state == GameState::CountDown || state == GameState::StartMenu;
}
}  // namespace

int PlayFromMainMenu(const Options& options, Engine::Runtime& runtime, FrameDriver& frames,
                     RunRecorder& recorder) {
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
    // The run plays as a run started straight away would, whatever the start-up drew: the recorder
    // seeds each fresh run as its scene is built.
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
    GameSceneReader reader(runtime, options.seed, frames.count, observer);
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
        if (menu.Decide() == MenuPlayer::Choice::Continue)
            recorder.NoteContinueKind(options.adContinue ? Trundlo::Replay::ContinueKind::Ad
                                                         : Trundlo::Replay::ContinueKind::Zinnets);
    }
    reader.Read();

    menu.RequestFinalNumbers();
    for (int i = 0; i < kFinalFrames && !menu.FinalNumbersArrived(); ++i) frames.StepUncounted(1);

    recorder.SetAnswers(AnswersJson(menu.summary));
    if (options.summary) {
        RunSummary summary =
            reader.last ? *reader.last : CollectSummary(options.seed, frames.count, observer);
        summary.frames = frames.count;
        summary.services = menu.summary;
        std::cout << ToJsonLine(summary) << std::endl;
    }
    return 0;
}

}  // namespace Calvora::App
