#pragma once
// The coin sound's climb: each coin of a quick run of coins sounds a semitone above the one before,
// up to an octave, and a pause between coins starts the run again from the bottom.
namespace Calvora::Trundlo {

class CoinStreak {
public:
    static constexpr double kGapSeconds = 0.6;  // game time between coins that ends a run
    static constexpr int kTopStep = 12;

    // The pitch of a coin collected at game time `now`.
    float Next(double now);
    int Step() const { return step_; }

private:
    int step_ = -1;
    double last_ = 0;
};

}  // namespace Calvora::Trundlo
