#pragma once
// A seam: a small interface that a lower layer calls and a higher one provides. The provider installs
// its implementation with a Registration, which puts back whatever was installed before when it
// goes, so the last one made does not win for good, and a provider going away can only remove its
// own. With nothing installed the interface's null implementation answers.
//
//     using LeaderboardSeam = Engine::Seam<Leaderboard, NoLeaderboard>;
//     LeaderboardSeam::Current().Submit(score);                 // the caller, below
//     std::optional<LeaderboardSeam::Registration> registered;  // the provider, above
//     registered.emplace(myLeaderboard);
//
// Game code is single-threaded; so are seams.
namespace Engine {

template <class Interface, class Null>
class Seam {
public:
    // The implementation installed last and still registered, or the null one.
    static Interface& Current() { return top_ ? top_->impl_ : NullImplementation(); }

    class Registration {
    public:
        [[nodiscard]] explicit Registration(Interface& impl) : impl_(impl), below_(top_) { top_ = this; }
        // Registrations may go in any order: one that is not on top is unlinked where it stands.
        ~Registration() {
            if (top_ == this) {
                top_ = below_;
                return;
            }
            for (Registration* above = top_; above; above = above->below_) {
                if (above->below_ == this) {
                    above->below_ = below_;
                    return;
                }
            }
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class Seam;
        Interface& impl_;
        Registration* below_;
    };

private:
    static Interface& NullImplementation() {
        static Null null;
        return null;
    }
    static inline Registration* top_ = nullptr;
};

}  // namespace Engine
