/*
 * Plays a recorded run again by feeding its events to the engine at their recorded frames, once
 * clock, random sources and view size are as the recording has them. LoadReplay reads and checks
 * the file, and PlayReplay steps the recording it returns. For a run from the main menu,
 * ReplayedGameOver answers in place of the services: it keeps the game's callbacks until a
 * recorded Continue or Home event calls one. The summary joins what the replay measures with the
 * service answers stored in the recording.
 */
#include "trundlo/replay_player.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <system_error>

#include "flow/data_manager.h"
#include "flow/game_controller.h"
#include "flow/seams.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "trundlo/run_recorder.h"
#include "trundlo/summary.h"
#include "world/util.h"

namespace Calvora::App {

using Trundlo::Replay::ContinueKind;
using Trundlo::Replay::Event;
using Trundlo::Replay::EventKind;
using Trundlo::Replay::Recording;

namespace {

// The services' side of the game over, as the recording has it: the choices are offered when the
// game asks, and taken at the recorded frames.
class ReplayedGameOver final : public Trundlo::GameOverFlow, public Trundlo::ContinuedRun {
public:
    explicit ReplayedGameOver(RunObserver& observer) : observer_(observer) {}

    void SetLeaderboardStats(int) override {}
    // The callbacks are only stored, so the game over stays open until an event picks one. Each
    // new game over replaces the set and adds one crash distance.
    void StartGameOver(const std::string&, Trundlo::GameOverCallback onHome,
                       Trundlo::GameOverCallback onZinnets, Trundlo::GameOverCallback onAds,
                       Trundlo::GameOverCallback) override {
        onHome_ = std::move(onHome);
        onZinnets_ = std::move(onZinnets);
        onAds_ = std::move(onAds);
        observer_.choicesOffered = true;
        if (Trundlo::DataManager::_instance)
            kmAtCrash.push_back(Trundlo::DataManager::WholeKm(Trundlo::DataManager::KmsTravelled()));
    }
    bool IsContinuedGame() override { return continued_; }

    // continued_ is set before the callback runs, so a new run that asks IsContinuedGame gets
    // true. The callback is copied out and the set cleared first, because clearing afterwards
    // could wipe callbacks stored by a game over that starts inside the call.
    void Continue(ContinueKind kind) {
        continued_ = true;
        ++(kind == ContinueKind::Ad ? adContinues : continues);
        Trundlo::GameOverCallback go = kind == ContinueKind::Ad ? onAds_ : onZinnets_;
        Forget();
        if (go) go();
    }
    void Home() {
        continued_ = false;
        Trundlo::GameOverCallback go = onHome_;
        Forget();
        if (go) go();
    }

    int continues = 0;
    int adContinues = 0;
    std::vector<int> kmAtCrash;

private:
    void Forget() { onHome_ = onZinnets_ = onAds_ = nullptr; }

    RunObserver& observer_;
    bool continued_ = false;
    Trundlo::GameOverCallback onHome_, onZinnets_, onAds_;
};

class Replayer {
public:
    // viewWidth_ and viewHeight_ hold the size that the recorded pointer positions refer to, not
    // the size drawn now.
    Replayer(const Recording& recording, Engine::Runtime& runtime)
        : runtime_(runtime),
          viewWidth_(static_cast<float>(recording.viewWidth)),
          viewHeight_(static_cast<float>(recording.viewHeight)) {}

    // gameOver is null for a recording that did not start from the menu; Continue and Home events
    // then do nothing.
    void Apply(const Event& e, ReplayedGameOver* gameOver) {
        switch (e.kind) {
            case EventKind::PointerDown:
            case EventKind::PointerUp:
            case EventKind::PointerMove: {
                // Drawn at another size than recorded: the same place on the view.
                const Engine::Vector2 view = Engine::UI::ViewSize();
                const Engine::Input::Kind kind =
                    e.kind == EventKind::PointerDown ? Engine::Input::Kind::PointerDown
                    : e.kind == EventKind::PointerUp ? Engine::Input::Kind::PointerUp
                                                     : Engine::Input::Kind::PointerMove;
                // A position keeps its share of the view: x 200 recorded at width 800 becomes 200
                // * 1600 / 800 = 400 on a view 1600 wide.
                Engine::Input::PushPointer(kind, {e.x * view.x / viewWidth_, e.y * view.y / viewHeight_},
                                           e.pointerId);
                break;
            }
            case EventKind::KeyDown:
            case EventKind::KeyUp:
                Engine::Input::PushKey(
                    e.kind == EventKind::KeyDown ? Engine::Input::Kind::KeyDown : Engine::Input::Kind::KeyUp,
                    e.key);
                break;
            case EventKind::Focus:
                runtime_.SetApplicationFocus(e.value != 0);
                break;
            case EventKind::AppPause:
                runtime_.SetApplicationPause(e.value != 0);
                break;
            case EventKind::View:
                // Pointer events after this one are in the new size's coordinates, so the divisors
                // must change together with the view.
                viewWidth_ = static_cast<float>(e.value);
                viewHeight_ = static_cast<float>(e.height);
                Engine::UI::SetViewSize(e.value, e.height);
                break;
            case EventKind::Continue:
                if (gameOver) gameOver->Continue(e.continueKind);
                break;
            case EventKind::Home:
                if (gameOver) gameOver->Home();
                break;
        }
    }

private:
    Engine::Runtime& runtime_;
    float viewWidth_;
    float viewHeight_;
};

}  // namespace

// The checks run in order and the first failure is returned as text. The size is tested before the
// contents are read, so a file over the limit is not loaded into memory.
Engine::Result<Recording> LoadReplay(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return Engine::Fail("cannot read it: " + ec.message());
    // The shift by 20 turns bytes into MiB for the message: 3145728 becomes 3.
    if (size > Trundlo::Replay::kMaxBytes)
        return Engine::Fail("it is larger than a replay can be (" +
                            std::to_string(Trundlo::Replay::kMaxBytes >> 20) + " MiB)");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Engine::Fail("cannot open it");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto recording = Trundlo::Replay::Decode(text);
    if (!recording) return Engine::Fail(recording.error());
    if (const std::string mismatch = Trundlo::Replay::DataMismatch(recording->data, CurrentDataVersions());
        !mismatch.empty())
        return Engine::Fail(mismatch);
    // The parsed answers are dropped here. Reading them now refuses a bad recording before it
    // plays, rather than when PlayReplay needs them for the summary.
    if (!recording->answers.empty())
        if (auto answers = ReadAnswers(recording->answers); !answers) return Engine::Fail(answers.error());
    return recording;
}

// Returns 1 when a frame cannot be stepped, otherwise 0, also when the replay is cut short. The
// frames before the scene go through runtime.Step and not the frame driver, as they are not part
// of the run's count.
int PlayReplay(const Recording& recording, const Options& options, Engine::Runtime& runtime,
               FrameDriver& frames) {
    // The engine's clock stands where it stood when the run's scene was built, as the main menu left it.
    for (std::int64_t i = 0; i < recording.originFrame && !Engine::Application::QuitRequested(); ++i)
        runtime.Step();
    // Both random sources are seeded after the waiting frames and before the scene loads. Numbers
    // drawn while waiting thus cannot shift the run, and those drawn while the scene is built come
    // from the recorded seed.
    Trundlo::Util::Seed(recording.seed);
    Engine::Random::InitState(recording.seed);
    Engine::UI::SetViewSize(recording.viewWidth, recording.viewHeight);

    RunObserver observer;
    // The registrations refer to gameOver and are declared after it, so they are destroyed first.
    // They are made before the Game scene loads, so the scene finds them in place.
    std::optional<ReplayedGameOver> gameOver;
    std::optional<Trundlo::GameOverFlowSeam::Registration> flowSeam;
    std::optional<Trundlo::ContinuedRunSeam::Registration> continuedSeam;
    if (recording.fromMenu) {
        gameOver.emplace(observer);
        flowSeam.emplace(*gameOver);
        continuedSeam.emplace(*gameOver);
    }
    runtime.LoadSceneNow("Game");
    observer.originFrame = Engine::Time::FrameCount();
    GameSceneReader reader(runtime, recording.seed, frames.count, observer);
    Replayer replayer(recording, runtime);

    std::vector<int> kmAtStart;
    int loads = Engine::SceneManager::LoadCount();
    bool startNoted = false;
    std::size_t next = 0;
    // --max-frames cuts the replay short; the recorded run's summary comes only from the whole of it.
    const std::int64_t end =
        options.maxFramesGiven ? std::min(options.maxFrames, recording.endFrame) : recording.endFrame;
    while (frames.count < end && !Engine::Application::QuitRequested()) {
        // Events belong to the frame about to be stepped: with count at 0, those marked 1 go in
        // before the first Step. The loop stops at the first event of another frame, so the events
        // must be in frame order.
        const std::int64_t frame = frames.count + 1;
        for (; next < recording.events.size() && recording.events[next].frame == frame; ++next)
            replayer.Apply(recording.events[next], gameOver ? &*gameOver : nullptr);
        if (!frames.Step()) return 1;
        observer.Watch();
        // One frame after each load of the game scene the run data has restored or zeroed its distance.
        if (!startNoted && Trundlo::DataManager::_instance) {
            kmAtStart.push_back(Trundlo::DataManager::WholeKm(Trundlo::DataManager::KmsTravelled()));
            startNoted = true;
        }
        // Since this follows the distance note above, a load seen after frame 500 has its start
        // distance noted after frame 501. Loads of other scenes only update the count.
        if (const int now = Engine::SceneManager::LoadCount(); now != loads) {
            loads = now;
            if (Engine::SceneManager::ActiveSceneName() == "Game") startNoted = false;
        }
    }
    reader.Read();
    if (!options.summary) return 0;
    // The reader's last summary is preferred; one is collected now only if it has none. Either way
    // the frame count is then set to the frames really stepped.
    RunSummary summary = reader.last ? *reader.last : CollectSummary(recording.seed, frames.count, observer);
    summary.frames = frames.count;
    if (gameOver) {
        ServicesSummary services;
        // The stored answers are the base, and the counts and distances below overwrite theirs
        // with what this replay did. A replay cut before a continue therefore does not report it.
        if (!recording.answers.empty()) services = ReadAnswers(recording.answers).value_or(ServicesSummary{});
        services.continues = gameOver->continues;
        services.adContinues = gameOver->adContinues;
        services.kmAtStart = kmAtStart;
        services.kmAtCrash = gameOver->kmAtCrash;
        summary.services = services;
    }
    std::cout << ToJsonLine(summary) << std::endl;
    return 0;
}

}  // namespace Calvora::App
