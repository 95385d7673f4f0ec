#pragma once
// Routines: C++20 coroutines advanced by the frame loop. Starting one runs it up to its first wait
// before the starting call returns; the rest runs at frame boundaries, never on another thread.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/http.h"

namespace Engine {

class Component;

// Scaled game time: does not advance while the time scale is 0.
struct WaitForSeconds {
    float seconds;
};
// Unscaled time, for what must run while the game is paused.
struct WaitForSecondsRealtime {
    float seconds;
};
struct NextFrame {};
struct EndOfFrame {};
struct WaitUntil {
    std::function<bool()> condition;
};

using RoutineId = std::uint64_t;

class Routine {
public:
    enum class Wait { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Condition, Exchange, Child };

    struct promise_type {
        Wait wait = Wait::None;
        double until = 0;
        std::int64_t sinceFrame = 0;
        std::function<bool()> condition;
        Http::ExchangePtr exchange;
        RoutineId child = 0;
        Component* owner = nullptr;
        RoutineId id = 0;
        bool stopRequested = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitForSeconds w);
        std::suspend_always await_transform(WaitForSecondsRealtime w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(EndOfFrame);
        std::suspend_always await_transform(WaitUntil w);
        struct MaybeSuspend {
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        MaybeSuspend await_transform(Http::ExchangePtr exchange);
        // Awaiting another routine starts it on the same owner and waits until it has ended.
        MaybeSuspend await_transform(Routine child);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

}  // namespace Engine
