#pragma once
// Records every run the program plays, so it can be played again frame for frame: the seed it was
// seeded with, the data it read, each input event with its frame, and the outside answers that
// changed it (a continue granted, the choice to go home). It also seeds each fresh run, so a run's
// randomness depends on its seed alone, not on what the main menu did before it.
//
// Made before the first game scene is loaded; it follows the scene loads by itself: a fresh load of
// "Game" starts a new recording, a load while the run is continued is a continue, any other load
// ends the run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/replay_format.h"
#include "flow/run_replay.h"
#include "platform/result.h"
#include "platform/time.h"
#include "runtime/runtime.h"

namespace Calvora::App {

// The shipped data files the simulation reads, with their hashes, as found in the assets folder.
std::vector<Trundlo::Replay::DataVersion> CurrentDataVersions();

class RunRecorder;
// Writes the recorded run to `file` when one is named (--record); false, said on stderr, when it
// cannot. endFrame: as RunRecorder::Save.
bool SaveRecording(const std::filesystem::path& file, const RunRecorder& recorder,
                   std::optional<std::int64_t> endFrame);

class RunRecorder final : public Engine::FrameSystem, public Trundlo::RunRecording {
public:
    // seed: the first fresh run's; fromMenu: the runs start at the main menu with the services.
    RunRecorder(Engine::Runtime& runtime, std::uint32_t seed, bool fromMenu);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // The next continue granted is of this kind (the game-over choice taken).
    void NoteContinueKind(Trundlo::Replay::ContinueKind kind) { continueKind_ = kind; }
    // What the services answered that the summary reports, as a JSON object, kept with the run.
    void SetAnswers(std::string answers) { answers_ = std::move(answers); }

    // Whether a run has been recorded (since the first fresh game scene).
    bool HasRun() const { return recording_.has_value(); }
    // The run recorded so far, ending at `endFrame` (counted from the run's start) or at the current
    // frame.
    Trundlo::Replay::Recording Current(std::optional<std::int64_t> endFrame = std::nullopt) const;
    std::string EncodedReplay() override;
    // Writes the run recorded so far, as Current does.
    Engine::Status Save(const std::string& path, std::optional<std::int64_t> endFrame = std::nullopt) const;
    // Fresh runs recorded so far, and the engine frame the current one's scene was built at.
    int FreshRuns() const { return freshRuns_; }
    std::int64_t OriginFrame() const { return recording_ ? recording_->originFrame : 0; }
    // The frame of the run now, counted from its start.
    std::int64_t RunFrame() const { return RelativeFrame(Engine::Time::FrameCount()); }

    void OnInput() override;
    void OnSceneUnloaded() override;

private:
    class FocusWatch;
    void Add(Trundlo::Replay::Event event);
    // False for a press that the UI around the game took; a release over it is moved off the view.
    bool ReachesTheGame(Trundlo::Replay::Event& event);
    std::int64_t RelativeFrame(std::int64_t engineFrame) const;

    Engine::Runtime& runtime_;
    std::uint32_t nextSeed_;
    bool fromMenu_;
    std::vector<Trundlo::Replay::DataVersion> data_;
    std::optional<Trundlo::Replay::Recording> recording_;
    // The seed the running game scene was seeded with, when it was a fresh one.
    std::uint32_t seeded_ = 0;
    int loadsSeen_ = 0;
    int freshRuns_ = 0;
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    Trundlo::Replay::ContinueKind continueKind_ = Trundlo::Replay::ContinueKind::Zinnets;
    std::string answers_;
    // Pointers whose press the UI around the game took: their release is left out too.
    std::vector<int> pressesTaken_;
    Engine::GameObject* focusWatch_ = nullptr;
    std::optional<Trundlo::RunRecordingSeam::Registration> seam_;
};

}  // namespace Calvora::App
