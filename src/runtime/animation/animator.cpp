// The animator: states on a clock, marked points, parameters and transition rules.
#include "platform/animator.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/time.h"

namespace Engine {

namespace {
// A sum of 1/60 s frames misses a whole second by a few ulps; a point that close counts as reached.
constexpr float kEpsilon = 1e-5f;
// A looping state shorter than a frame would otherwise lap thousands of times in one update.
constexpr int kMaxLapsPerUpdate = 64;

// The sort is stable, so points marked at the same time fire in the order they were added.
// FirePoints stops at the first point beyond its range, so a state's points must be back in
// ascending order after each addition.
void SortPoints(std::vector<Animator::MarkedPoint>& points) {
    std::stable_sort(
        points.begin(), points.end(),
        [](const Animator::MarkedPoint& a, const Animator::MarkedPoint& b) { return a.time < b.time; });
}
}  // namespace

Animator::State& Animator::AddState(State state) {
    SortPoints(state.points);
    states_.push_back(std::move(state));
    // The new state may be one that an existing rule names, and the tables built by Rewire hold
    // one slot per state, so they have to be rebuilt before rules are tested again.
    wiringStale_ = true;
    return states_.back();
}

Animator::State& Animator::AddState(std::string name, float length, bool loop) {
    return AddState(State{std::move(name), length, loop, {}});
}

// Returns false and adds nothing when no state has this name. Where several states share the name,
// the point goes to the first of them.
bool Animator::AddMarkedPoint(const std::string& stateName, float time, std::function<void()> callback) {
    const int i = FindState(stateName);
    if (i < 0) return false;
    if (firing_) {
        // A callback is running in place inside a points vector, and a push there could move it
        // while it executes. The point waits here with its state's index, and FirePoints merges it
        // once the outermost callback returns.
        pendingPoints_.push_back({static_cast<std::size_t>(i), {time, std::move(callback)}});
        return true;
    }
    auto& points = states_[static_cast<std::size_t>(i)].points;
    points.push_back({time, std::move(callback)});
    SortPoints(points);
    return true;
}

void Animator::AddPendingPoints() {
    for (PendingPoint& p : pendingPoints_) {
        auto& points = states_[p.state].points;
        points.push_back(std::move(p.point));
        SortPoints(points);
    }
    pendingPoints_.clear();
}

void Animator::AddTransition(Transition transition) {
    transitions_.push_back(std::move(transition));
    wiringStale_ = true;
}

// Turns the names in states, rules and conditions into indices, so that testing rules each frame
// compares no strings. It runs lazily from EvaluateTransitions, which lets a rule be added before
// the states or parameters it names.
void Animator::Rewire() {
    wiringStale_ = false;
    // Counts as a change so that settledAt_ no longer matches and the rebuilt rules are tested at
    // least once.
    ++changes_;
    firstOfName_.resize(states_.size());
    for (std::size_t i = 0; i < states_.size(); ++i) firstOfName_[i] = FindState(states_[i].name);
    struct Named {
        int from;  // the first state of that name; -1: none (or any, for an empty name)
        WiredRule rule;
    };
    std::vector<Named> rules;
    wiredConditions_.clear();
    for (const Transition& t : transitions_) {
        rules.push_back({t.from.empty() ? -1 : FindState(t.from),
                         {FindState(t.to), t.atEnd, wiredConditions_.size(), t.conditions.size()}});
        for (const Condition& c : t.conditions) {
            const Param* p = FindParam(c.parameter);
            // A parameter nobody has created yet is wired as -1 and reads as 0 in Holds, so IfNot
            // or Equals 0 can already hold. Creating it later marks the wiring stale, which gives
            // it a real index.
            wiredConditions_.push_back({p ? static_cast<int>(p - params_.data()) : -1, c.mode, c.value});
        }
    }
    // A rule from any state never enters the state already playing; one from a named state only
    // leaves the first state of that name.
    leavingStart_.clear();
    leaving_.clear();
    // Lays out the rules of all states back to back in leaving_, with leavingStart_ marking where
    // each state's share begins. The extra pass at the end is for "nothing playing", and a closing
    // entry follows it: three states give five entries, and state 1 owns the rules from
    // leavingStart_[1] up to leavingStart_[2]. Within a share the rules keep the order in which
    // they were added, which is their priority.
    for (std::size_t playing = 0; playing <= states_.size(); ++playing) {
        const int now = playing < states_.size() ? firstOfName_[playing] : -1;
        leavingStart_.push_back(leaving_.size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const Named& named = rules[i];
            // A rule to an unknown state is left out; adding a state triggers a rebuild, which
            // picks the rule up if its target now exists.
            if (named.rule.to < 0) continue;
            if (transitions_[i].from.empty() ? now != named.rule.to : now == named.from && named.from >= 0)
                leaving_.push_back(named.rule);
        }
    }
    leavingStart_.push_back(leaving_.size());
}

bool Animator::HasState(const std::string& name) const {
    return FindState(name) >= 0;
}

int Animator::FindState(const std::string& name) const {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Parameters

Animator::Param* Animator::FindParam(const std::string& name) {
    for (Param& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

const Animator::Param* Animator::FindParam(const std::string& name) const {
    for (const Param& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

// Creates the parameter as an Int of 0 if it is new, so an id can be taken before any value is
// set. The id is a position in params_, which stays right because parameters are only ever
// appended here.
Animator::ParameterId Animator::ParameterIdOf(const std::string& name) {
    Param* p = FindParam(name);
    if (!p) {
        p = &params_.emplace_back(Param{name, ParamType::Int, 0});
        wiringStale_ = true;
    }
    return {static_cast<std::size_t>(p - params_.data())};
}

Animator::StateId Animator::StateIdOf(const std::string& name) const {
    return {FindState(name)};
}

// Indexes params_ directly, so the id must come from ParameterIdOf on this same animator. The
// change is counted even when the value stays the same, which costs one more test of the rules.
Animator::Param& Animator::Ensure(ParameterId parameter, ParamType type) {
    ++changes_;
    Param& p = params_[parameter.index];
    p.type = type;
    return p;
}

Animator::Param& Animator::Ensure(const std::string& name, ParamType type) {
    ++changes_;
    Param* p = FindParam(name);
    if (!p) {
        p = &params_.emplace_back(Param{name, type, 0});
        wiringStale_ = true;
    }
    // The last setter decides the type. It matters for triggers: only a parameter whose type is
    // Trigger at that moment is cleared when a rule uses it.
    p->type = type;
    return *p;
}

void Animator::SetInteger(const std::string& name, int value) {
    Ensure(name, ParamType::Int).value = value;
}
// An unknown name reads as 0, the same value Holds gives to a condition on a missing parameter.
int Animator::GetInteger(const std::string& name) const {
    const Param* p = FindParam(name);
    return p ? p->value : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    Ensure(name, ParamType::Bool).value = value ? 1 : 0;
}
bool Animator::GetBool(const std::string& name) const {
    return GetInteger(name) != 0;
}
void Animator::SetTrigger(const std::string& name) {
    Ensure(name, ParamType::Trigger).value = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    Ensure(name, ParamType::Trigger).value = 0;
}
bool Animator::IsTriggerSet(const std::string& name) const {
    const Param* p = FindParam(name);
    return p && p->type == ParamType::Trigger && p->value != 0;
}

void Animator::SetInteger(ParameterId parameter, int value) {
    Ensure(parameter, ParamType::Int).value = value;
}
int Animator::GetInteger(ParameterId parameter) const {
    return params_[parameter.index].value;
}
void Animator::SetBool(ParameterId parameter, bool value) {
    Ensure(parameter, ParamType::Bool).value = value ? 1 : 0;
}
bool Animator::GetBool(ParameterId parameter) const {
    return GetInteger(parameter) != 0;
}
void Animator::SetTrigger(ParameterId parameter) {
    Ensure(parameter, ParamType::Trigger).value = 1;
}
void Animator::ResetTrigger(ParameterId parameter) {
    Ensure(parameter, ParamType::Trigger).value = 0;
}
bool Animator::IsTriggerSet(ParameterId parameter) const {
    const Param& p = params_[parameter.index];
    return p.type == ParamType::Trigger && p.value != 0;
}

// Playing

void Animator::Play(const std::string& stateName, float normalizedTime) {
    const int i = FindState(stateName);
    if (i < 0) {
        Debug::LogWarning("Animator on '" + gameObject().Name() + "' has no state '" + stateName + "'");
        return;
    }
    const State& s = states_[static_cast<std::size_t>(i)];
    // The normalized time is a share of the state's length: 0.5 in a state of 2 s starts at 1 s.
    // Values outside 0 to 1 are clamped, so a start can't skip whole laps.
    Enter(i, std::clamp(normalizedTime, 0.0f, 1.0f) * s.length);
}

void Animator::Play(StateId state, float normalizedTime) {
    if (state.index < 0 || state.index >= static_cast<int>(states_.size())) {
        Debug::LogWarning("Animator on '" + gameObject().Name() + "' has no such state");
        return;
    }
    const State& s = states_[static_cast<std::size_t>(state.index)];
    Enter(state.index, std::clamp(normalizedTime, 0.0f, 1.0f) * s.length);
}

// States that share a name count as the same state, matching the rules, which see each of them as
// the first of that name.
bool Animator::IsInState(StateId state) const {
    if (current_ < 0 || state.index < 0 || state.index >= static_cast<int>(states_.size())) return false;
    return current_ == state.index || states_[static_cast<std::size_t>(current_)].name ==
                                          states_[static_cast<std::size_t>(state.index)].name;
}

// Fires nothing itself. Clearing firedStart_ makes the next FirePoints include a point exactly at
// the start time, and raising plays_ tells an Advance already under way that a callback has
// switched states, even when the same state was entered again.
void Animator::Enter(int state, float time) {
    ++changes_;
    current_ = state;
    time_ = time;
    laps_ = 0;
    firedStart_ = false;
    finished_ = false;
    ++plays_;
}

const std::string& Animator::CurrentState() const {
    static const std::string none;
    return current_ >= 0 ? states_[static_cast<std::size_t>(current_)].name : none;
}

float Animator::NormalizedTime() const {
    if (current_ < 0) return 0;
    const float length = states_[static_cast<std::size_t>(current_)].length;
    // A state without length has no share to divide by, so it jumps from 0 to 1 when it finishes.
    if (length <= 0) return finished_ ? 1.0f : 0.0f;
    // Whole laps come before the fraction: 0.5 s into the second lap of a 2 s loop gives 1.25.
    return static_cast<float>(laps_) + time_ / length;
}

void Animator::Update() {
    if (current_ < 0 && !states_.empty()) Enter(0, 0);
    // Rules are tested before the clock moves, so an atEnd rule sees a state that finished in an
    // earlier update. The state entered here then advances by this frame's time.
    EvaluateTransitions();
    const float dt = unscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    // A negative speed holds the state still; it never plays backwards.
    Advance(std::max(0.0f, dt * speed));
}

// All conditions must hold, so a rule without any holds at once and depends on atEnd alone.
bool Animator::Holds(const WiredRule& rule) const {
    for (std::size_t k = rule.firstCondition; k < rule.firstCondition + rule.conditionCount; ++k) {
        const WiredCondition& c = wiredConditions_[k];
        const int v = c.parameter >= 0 ? params_[static_cast<std::size_t>(c.parameter)].value : 0;
        bool ok = false;
        switch (c.mode) {
            case Condition::Mode::If:
                ok = v != 0;
                break;
            case Condition::Mode::IfNot:
                ok = v == 0;
                break;
            case Condition::Mode::Equals:
                ok = v == c.value;
                break;
            case Condition::Mode::NotEqual:
                ok = v != c.value;
                break;
            case Condition::Mode::Greater:
                ok = v > c.value;
                break;
            case Condition::Mode::Less:
                ok = v < c.value;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::EvaluateTransitions() {
    if (wiringStale_) Rewire();
    // Nothing a rule reads has changed since none held: none holds now either.
    if (settledAt_ == changes_) return;
    const std::size_t playing = current_ >= 0 ? static_cast<std::size_t>(current_) : states_.size();
    for (std::size_t n = leavingStart_[playing]; n < leavingStart_[playing + 1]; ++n) {
        const WiredRule& rule = leaving_[n];
        // finished_ is never set while a state of positive length loops, so an atEnd rule can't
        // leave such a state.
        if (rule.atEnd && !finished_) continue;
        if (!Holds(rule)) continue;
        for (std::size_t k = rule.firstCondition; k < rule.firstCondition + rule.conditionCount; ++k)
            if (const int param = wiredConditions_[k].parameter; param >= 0) {
                Param& p = params_[static_cast<std::size_t>(param)];
                // Taking a rule uses up the triggers its conditions name, whatever their mode.
                // Triggers named only by other rules stay set and can still fire later.
                if (p.type == ParamType::Trigger) p.value = 0;
            }
        Enter(rule.to, 0);
        return;  // one rule a frame
    }
    // Reached only when no rule was taken. Setting a parameter, entering a state, finishing one or
    // rewiring raises changes_ and so reopens the test.
    settledAt_ = changes_;
}

void Animator::Advance(float dt) {
    if (current_ < 0 || finished_) return;
    const unsigned play = plays_;
    const State& s = states_[static_cast<std::size_t>(current_)];
    const float length = s.length;
    // A looping state without length would never use up any time, so it is played as a one-shot
    // that finishes on its first advance.
    const bool loop = s.loop && length > 0;
    float from = time_;
    float to = time_ + dt;
    if (!loop) {
        if (to >= length - kEpsilon) {
            to = std::max(length, 0.0f);
            finished_ = true;
            // Finishing changes what atEnd rules see, so they have to be tested again on the next
            // update.
            ++changes_;
        }
        // The clock is stored before the points fire; a callback that calls Play would otherwise
        // have its new time overwritten.
        time_ = to;
        FirePoints(from, to);
        return;
    }
    // Each turn plays to the end of one lap. With length 0.5, time 0.4 and a step of 0.7, to is
    // 1.1: the turns fire 0.4 to 0.5 and 0 to 0.5, then the code after the loop fires 0 to 0.1.
    for (int lap = 0; to >= length - kEpsilon && lap < kMaxLapsPerUpdate; ++lap) {
        time_ = length;
        if (!FirePoints(from, length) || plays_ != play) return;
        ++laps_;
        // A lap may end up to kEpsilon early, which would leave a slightly negative remainder.
        to = std::max(0.0f, to - length);
        from = 0;
        firedStart_ = false;  // the next lap's points at 0 fire again
    }
    // After the lap limit the remainder can still exceed the length; the excess is dropped instead
    // of being carried over.
    time_ = std::min(to, length);
    FirePoints(from, time_);
}

// Fires the points after from up to and including to, and also those at from on the first call
// after Enter or a new lap. Returns false when a callback switched states or left the animator
// inactive, and the caller must then stop advancing.
bool Animator::FirePoints(float from, float to) {
    const unsigned play = plays_;
    const std::size_t state = static_cast<std::size_t>(current_);
    const bool fromIncluded = !firedStart_;
    firedStart_ = true;
    // Most frames pass no point: none is left once the last (by time) is behind.
    const std::vector<MarkedPoint>& points = states_[state].points;
    if (points.empty() || (!fromIncluded && points.back().time <= from + kEpsilon)) return true;
    for (std::size_t i = 0; i < states_[state].points.size(); ++i) {
        const float t = states_[state].points[i].time;
        if (t > to + kEpsilon) break;  // sorted by time
        // The same tolerance on both sides makes a point fire once: one at 0.5 fires in a frame
        // that ends at 0.499995, and the next frame, starting there, skips it.
        if (fromIncluded ? t < from - kEpsilon : t <= from + kEpsilon) continue;
        // Called in place: points it adds wait until it returns (then the loop sees them, sorted).
        if (const std::function<void()>& callback = states_[state].points[i].callback) {
            // If a callback leads back into firing on this animator, the inner call finds firing_
            // already set and leaves clearing it and merging the points to the outer one, whose
            // callback is still running.
            const bool outer = !std::exchange(firing_, true);
            callback();
            if (outer) {
                firing_ = false;
                AddPendingPoints();
            }
        }
        if (plays_ != play || !IsActiveAndEnabled()) return false;
    }
    return true;
}

}  // namespace Engine
