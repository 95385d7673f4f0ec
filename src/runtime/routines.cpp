// The routine scheduler: resumes suspended coroutines at their frame stage.
#include <algorithm>
#include <exception>

#include "platform/log.h"
#include "runtime/runtime.h"

namespace Engine {

namespace {
// Needs a live runtime: Current() is null when there is none.
Runtime& Rt() {
    return *Runtime::Current();
}
}  // namespace

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrows the exception in flight just to learn its type. Nothing leaves this function,
        // so a failed routine goes on to its end, and Resume retires it like a finished one.
        throw;
    } catch (const std::exception& e) {
        Debug::LogError(std::string("routine failed: ") + e.what());
    } catch (...) {
        Debug::LogError("routine failed");
    }
}

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds w) {
    wait = Wait::Seconds;
    // The deadline is in game time, which runs with the time scale: at scale 0.5 a one-second wait
    // takes about two seconds of unscaled time, and at 0 it doesn't end.
    until = Rt().gameTime() + w.seconds;
    sinceFrame = Rt().frameCount();
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
    wait = Wait::RealSeconds;
    until = Rt().unscaledTime() + w.seconds;
    sinceFrame = Rt().frameCount();
    return {};
}
std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = Wait::NextFrame;
    sinceFrame = Rt().frameCount();
    return {};
}
std::suspend_always Routine::promise_type::await_transform(EndOfFrame) {
    wait = Wait::EndOfFrame;
    sinceFrame = Rt().frameCount();
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    wait = Wait::Condition;
    condition = std::move(w.condition);
    sinceFrame = Rt().frameCount();
    return {};
}
Routine::promise_type::MaybeSuspend Routine::promise_type::await_transform(Http::ExchangePtr ex) {
    // Nothing to wait for, so the routine carries on at once instead of losing a frame.
    if (!ex || ex->Done()) return {true};
    wait = Wait::Exchange;
    exchange = std::move(ex);
    sinceFrame = Rt().frameCount();
    return {false};
}
Routine::promise_type::MaybeSuspend Routine::promise_type::await_transform(Routine routine) {
    // The child runs up to its first wait inside this call, under the same owner as its parent. A
    // result of 0 means it has already ended or never started, so the parent doesn't suspend.
    const RoutineId started = Rt().StartRoutine(*owner, std::move(routine));
    if (started == 0) return {true};
    wait = Wait::Child;
    child = started;
    sinceFrame = Rt().frameCount();
    return {false};
}

RoutineId Runtime::StartRoutine(Component& owner, Routine routine) {
    // Release hands over the coroutine, so from here each path must destroy it or store it in
    // routines_.
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    if (!owner.gameObject().ActiveInHierarchy() || owner.gameObject().IsDestroyed()) {
        Debug::LogWarning("routine not started: object \"" + owner.gameObject().Name() + "\" is inactive");
        h.destroy();
        return 0;
    }
    auto& p = h.promise();
    p.owner = &owner;
    p.id = nextRoutineId_++;
    const RoutineId id = p.id;
    routines_.push_back(h);
    // Counts the owner's live routines; Resume, StopRoutine and StopRoutinesOf each take one off
    // when they destroy a frame.
    ++owner.routines_;
    Resume(h);
    return IsRoutineRunning(id) ? id : 0;
}

void Runtime::Resume(Routine::Handle h) {
    auto& p = h.promise();
    // Cleared before resuming because the body's next co_await fills these fields again; clearing
    // them afterwards would wipe out the new wait.
    p.wait = Routine::Wait::None;
    p.condition = nullptr;
    p.exchange.reset();
    running_.push_back(h);
    h.resume();
    running_.pop_back();
    if (h.done() || p.stopRequested) {
        auto it = std::find(routines_.begin(), routines_.end(), h);
        // The slot is emptied, not erased, so RunRoutines can keep walking by index;
        // CompactRoutines removes it later.
        if (it != routines_.end()) *it = {};
        if (p.owner) --p.owner->routines_;
        h.destroy();
        routinesDirty_ = true;
    }
}

bool Runtime::IsRoutineRunning(RoutineId id) const {
    if (id == 0) return false;
    return std::any_of(routines_.begin(), routines_.end(), [&](Routine::Handle h) {
        return h && h.promise().id == id && !h.promise().stopRequested;
    });
}

std::size_t Runtime::RoutineCount() const {
    return std::count_if(routines_.begin(), routines_.end(), [](Routine::Handle h) { return bool(h); });
}

void Runtime::StopRoutine(RoutineId id) {
    for (auto& h : routines_) {
        if (!h || h.promise().id != id) continue;
        // A coroutine on the resume stack is executing, or has started the one that is, and can't
        // be destroyed there. It is marked, and Resume destroys it once control comes back.
        if (std::find(running_.begin(), running_.end(), h) != running_.end()) {
            h.promise().stopRequested = true;  // ends when it next waits
            return;
        }
        if (h.promise().owner) --h.promise().owner->routines_;
        h.destroy();
        h = {};
        routinesDirty_ = true;
        return;
    }
}

void Runtime::StopRoutinesOf(Component& owner) {
    for (auto& h : routines_) {
        if (!h || h.promise().owner != &owner) continue;
        if (std::find(running_.begin(), running_.end(), h) != running_.end()) {
            h.promise().stopRequested = true;
            continue;
        }
        --owner.routines_;
        h.destroy();
        h = {};
        routinesDirty_ = true;
    }
}

bool Runtime::Ready(const Routine::promise_type& p, bool endOfFrame) const {
    using W = Routine::Wait;
    if (p.stopRequested) return false;
    if (endOfFrame) return p.wait == W::EndOfFrame;
    // A wait begun in frame 10 is first checked in frame 11, even a wait of zero seconds.
    if (p.sinceFrame >= frameCount_) return false;  // a wait begins to be checked in the next frame
    switch (p.wait) {
        case W::NextFrame:
            return true;
        case W::Seconds:
            // The small tolerance keeps rounding in the summed time from costing an extra frame.
            return gameTime_ >= p.until - 1e-9;
        case W::RealSeconds:
            return unscaledTime_ >= p.until - 1e-9;
        case W::Condition:
            return !p.condition || p.condition();
        case W::Exchange:
            return !p.exchange || p.exchange->Done();
        case W::Child:
            // A child sits after its parent in routines_, so when it finishes during a pass, the
            // parent has already been checked and goes on in the next frame.
            return !IsRoutineRunning(p.child);
        case W::EndOfFrame:
        case W::None:
            return false;
    }
    return false;
}

void Runtime::RunRoutines(bool endOfFrame) {
    // The count is fixed up front: routines started during the pass have already run to their
    // first wait and aren't visited again in it. Indexing stays valid when routines_ grows.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Routine::Handle h = routines_[i];
        if (!h) continue;
        auto& p = h.promise();
        // An end-of-frame wait started this frame ends this frame; one started after stage 8 waits.
        if (endOfFrame && p.wait == Routine::Wait::EndOfFrame && p.sinceFrame <= frameCount_) {
            Resume(h);
            continue;
        }
        if (!endOfFrame && Ready(p, false)) Resume(h);
    }
    CompactRoutines();
}

void Runtime::CompactRoutines() {
    // Erasing shifts the slots, so it waits until no routine is being resumed.
    if (!routinesDirty_ || !running_.empty()) return;
    std::erase(routines_, Routine::Handle{});
    routinesDirty_ = false;
}

}  // namespace Engine
