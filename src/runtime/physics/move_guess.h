#pragma once
// The guess of a transform-led body's next move. An object moving by a steady amount per step lands
// each time on the float nearest its exact place, so every move seen bounds that amount: together
// they pin it far closer than the last move alone, which is off by a rounding each time the object
// crosses a power of two.
#include <bit>
#include <cstdint>

namespace Engine::detail {

class MoveRange {
public:
    // The object went from `from` to `at` in one step: keeps the amounts that fit this move and
    // the earlier ones, or only this move's once none does (the object changed speed or jumped).
    // Says whether the range changed.
    bool See(float from, float at);
    // Keeps the amounts both ranges allow, or the other's once they disagree.
    void Merge(const MoveRange& other);
    // The amount the moves seen so far fit best.
    float Guess() const { return static_cast<float>((low_ + high_) / 2); }

    // Whether a move from `from` to `at` says nothing new after one of `last` to `from`: the same
    // move between floats as finely spaced. As nearly all are.
    static bool Repeats(float last, float from, float at) {
        constexpr std::uint32_t kExponent = 0x7F800000u;
        return at - from == last &&
               ((std::bit_cast<std::uint32_t>(at) ^ std::bit_cast<std::uint32_t>(from)) & kExponent) == 0;
    }

private:
    double low_ = 0;
    double high_ = 0;
    bool known_ = false;
};

}  // namespace Engine::detail
