#pragma once
// The replay of the run that has just ended, for whoever reports that run's score: the game-over
// flow asks for it when it submits the score, so the submission can carry the run that made it. The
// program's recorder provides it while it records; with none, the answer is empty.
#include <string>

#include "platform/seam.h"

namespace Calvora::Trundlo {

class RunRecording {
public:
    virtual ~RunRecording() = default;
    // The run recorded so far, encoded (flow/replay_format.h), ending at the current frame; empty when
    // no run is being recorded.
    virtual std::string EncodedReplay() = 0;
};
class NoRunRecording final : public RunRecording {
public:
    std::string EncodedReplay() override { return {}; }
};
using RunRecordingSeam = Engine::Seam<RunRecording, NoRunRecording>;

// Null-safe: empty when nothing records the runs. Read at the game over, the replay ends at the
// crash's frame, so playing it back ends with the score that was submitted.
inline std::string LastRunReplay() {
    return RunRecordingSeam::Current().EncodedReplay();
}

}  // namespace Calvora::Trundlo
