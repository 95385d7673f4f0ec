#pragma once
// The player's best run, kept in the data folder beside the best score: when a run beats the best
// score, its replay (best-run.replay) and the track of where its auto went (best-run.ghost) are
// written there. Each run after that shows the best run's auto as a faded "ghost" on the same road,
// at the same frame of its run; the ghost has no body and touches nothing, so it changes nothing of
// the run.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "runtime/runtime.h"
#include "trundlo/ghost_track.h"

namespace Calvora::App {

class RunRecorder;

class BestRun final : public Engine::FrameSystem {
public:
    static constexpr const char* kReplayFile = "best-run.replay";
    static constexpr const char* kGhostFile = "best-run.ghost";

    // dataDir: where the best run is kept; empty keeps nothing and shows no ghost. Made after the
    // recorder, so it sees each frame after it.
    BestRun(Engine::Runtime& runtime, const RunRecorder& recorder, std::filesystem::path dataDir);
    ~BestRun() override;
    BestRun(const BestRun&) = delete;
    BestRun& operator=(const BestRun&) = delete;

    bool HasGhost() const { return ghost_ != nullptr; }
    void OnInput() override;

private:
    void Keep(int score);

    Engine::Runtime& runtime_;
    const RunRecorder& recorder_;
    std::filesystem::path dataDir_;
    std::shared_ptr<const GhostTrack> ghost_;
    GhostTrack track_;
    int freshRunsSeen_ = 0;
    int loadsSeen_ = 0;
    int framesInScene_ = 0;
    // The best score before this chain of runs began, and whether its game over was looked at.
    int best_ = 0;
    bool overSeen_ = false;
};

}  // namespace Calvora::App
