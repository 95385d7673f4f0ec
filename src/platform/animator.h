#pragma once
// A small animation controller: named states with a length, marked points that call back when the
// state's time passes them, and int, bool and trigger parameters that transition rules read.
//
// Scene code adds the states (the first one added is the default and starts on the first Update)
// and the rules. Each Update, while the component is enabled and its object active: the first rule
// whose conditions hold moves to its state (a trigger it tests is used up), then the state's time
// advances by the scaled frame time (unscaled with unscaledTime) times speed. A marked point fires
// once each time the time reaches it: a point at a non-looping state's end fires exactly once per
// play, when the state reaches its length; a looping state fires its points again on every lap.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace Engine {

class Animator final : public Component {
public:
    struct MarkedPoint {
        float time = 0;  // seconds from the state's start
        std::function<void()> callback{};
    };
    struct State {
        std::string name{};
        float length = 1;  // seconds
        bool loop = false;
        std::vector<MarkedPoint> points{};
    };
    struct Condition {
        enum class Mode {
            If,        // bool true, or trigger set
            IfNot,     // bool false
            Equals,    // int == value
            NotEqual,  // int != value
            Greater,   // int > value
            Less       // int < value
        };
        std::string parameter{};
        Mode mode = Mode::If;
        int value = 0;
    };
    struct Transition {
        std::string from{};  // empty: from any state (but not into the state already playing)
        std::string to{};
        std::vector<Condition> conditions{};  // all must hold; none: only atEnd counts
        bool atEnd = false;                   // only once the (non-looping) state has reached its length
    };

    float speed = 1;
    bool unscaledTime = false;  // run on unscaled time, e.g. while the game is paused

    State& AddState(State state);
    State& AddState(std::string name, float length, bool loop = false);
    // Adds a point to a state added before; false when there is no such state.
    bool AddMarkedPoint(const std::string& stateName, float time, std::function<void()> callback);
    void AddTransition(Transition transition);
    bool HasState(const std::string& name) const;

    // A parameter or a state named once, where the component is wired, for what is set, played or
    // checked often: the same as by its name, without looking the name up.
    struct ParameterId {
        std::size_t index = 0;
    };
    struct StateId {
        int index = -1;  // the first state of the name; -1: none
    };
    // Creates the parameter (0, false) when it is unknown, which reads the same as not having it.
    ParameterId ParameterIdOf(const std::string& name);
    StateId StateIdOf(const std::string& name) const;

    // Parameters need no declaration: setting one creates it; reading an unknown one gives 0/false.
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    // Stays set until a rule uses it or it is reset.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;
    void SetInteger(ParameterId parameter, int value);
    int GetInteger(ParameterId parameter) const;
    void SetBool(ParameterId parameter, bool value);
    bool GetBool(ParameterId parameter) const;
    void SetTrigger(ParameterId parameter);
    void ResetTrigger(ParameterId parameter);
    bool IsTriggerSet(ParameterId parameter) const;

    // Starts the state from its beginning (or from normalizedTime × length), even if it is playing.
    // An unknown name logs a warning and changes nothing.
    void Play(const std::string& stateName, float normalizedTime = 0);
    // A state that was not found warns and changes nothing, as its name would.
    void Play(StateId state, float normalizedTime = 0);
    // Empty before any state has started.
    const std::string& CurrentState() const;
    bool IsInState(const std::string& name) const { return CurrentState() == name; }
    bool IsInState(StateId state) const;
    // Time over length: 0 at the start, 1 at the end of a non-looping state (where it stays); a
    // looping state counts its laps in the whole part.
    float NormalizedTime() const;
    float StateTime() const { return time_; }
    bool StateFinished() const { return finished_; }

    void Update() override;

private:
    enum class ParamType { Int, Bool, Trigger };
    struct Param {
        std::string name;
        ParamType type = ParamType::Int;
        int value = 0;
    };
    // A rule as a frame reads it: its target, and its conditions in wiredConditions_.
    struct WiredRule {
        int to = -1;
        bool atEnd = false;
        std::size_t firstCondition = 0;
        std::size_t conditionCount = 0;
    };
    struct WiredCondition {
        int parameter = -1;  // index; -1: unknown, reads 0
        Condition::Mode mode = Condition::Mode::If;
        int value = 0;
    };
    Param* FindParam(const std::string& name);
    const Param* FindParam(const std::string& name) const;
    Param& Ensure(const std::string& name, ParamType type);
    Param& Ensure(ParameterId parameter, ParamType type);
    int FindState(const std::string& name) const;
    // The rules' states and parameters as indices, found again only after states, rules or
    // parameters were added, so a frame compares no names; and, for each state that can be
    // playing, the rules that can leave it, in order, so a frame looks at no other rule.
    void Rewire();
    bool Holds(const WiredRule& rule) const;
    void EvaluateTransitions();
    void Advance(float dt);
    // Fires the current state's points in (from, to]; from < 0 includes a point at 0. False when a
    // callback changed the state or stopped this animator.
    bool FirePoints(float from, float to);
    void Enter(int state, float time);

    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<Param> params_;
    // Points added by a callback while points fire: kept aside until it returns, so the callback
    // running is never moved under it (and none is copied to guard against that).
    struct PendingPoint {
        std::size_t state;
        MarkedPoint point;
    };
    std::vector<PendingPoint> pendingPoints_;
    bool firing_ = false;
    void AddPendingPoints();
    std::vector<WiredCondition> wiredConditions_;
    std::vector<int> firstOfName_;  // per state: the first state with its name
    // Per state (and, last, for no state): where its rules start in leaving_ and where they end.
    std::vector<std::size_t> leavingStart_;
    std::vector<WiredRule> leaving_;
    bool wiringStale_ = true;
    // Bumped whenever something a rule reads may have changed (a parameter, the state, its end, the
    // wiring), and what it was when no rule held.
    std::uint64_t changes_ = 0;
    std::uint64_t settledAt_ = ~std::uint64_t{0};
    int current_ = -1;
    float time_ = 0;           // seconds into the current lap
    int laps_ = 0;             // completed laps of a looping state
    bool firedStart_ = false;  // points at time 0 have fired for this play
    bool finished_ = false;
    unsigned plays_ = 0;  // bumped by every Enter, so a callback that restarts is noticed
};

}  // namespace Engine
