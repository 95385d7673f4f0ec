// The per-frame input queue. An event is stamped with the frame it belongs to (the next one to be
// stepped), so readers anywhere in that frame see the same list and nothing needs a flip hook.
#include <algorithm>
#include <vector>

#include "platform/input.h"
#include "runtime/runtime.h"

namespace Engine::Input {

namespace {

constexpr int kKeys = static_cast<int>(Key::Other) + 1;

struct Stamped {
    std::int64_t frame;
    InputEvent event;
};

struct State {
    std::vector<Stamped> queue;       // oldest first, by frame
    std::vector<InputEvent> current;  // the current frame's events
    std::int64_t currentFrame = -1;
    // Held state before the current frame's events.
    bool held[kKeys] = {};
    int pointersDown = 0;
    Vector2 pointer;
};

// Read many times a frame: constant-initialised, so no first-use guard is checked on each read.
constinit State g_state;

State& S() {
    return g_state;
}

std::int64_t Frame() {
    Runtime* rt = Runtime::Current();
    return rt ? rt->frameCount() : 0;
}

void Fold(State& s, const InputEvent& e) {
    const int k = static_cast<int>(e.key);
    switch (e.kind) {
        case Kind::KeyDown:
            s.held[k] = true;
            break;
        case Kind::KeyUp:
            s.held[k] = false;
            break;
        case Kind::PointerDown:
            ++s.pointersDown;
            s.pointer = e.position;
            break;
        case Kind::PointerUp:
            s.pointersDown = std::max(0, s.pointersDown - 1);
            s.pointer = e.position;
            break;
        case Kind::PointerMove:
            s.pointer = e.position;
            break;
    }
}

// Folds older frames into the held state and takes up the given frame's events.
[[gnu::noinline]] void CatchUp(State& s, std::int64_t frame) {
    if (frame < s.currentFrame) {
        // A new runtime counts frames from the start again: what was queued belonged to the old one.
        Reset();
        s.currentFrame = frame;
        return;
    }
    for (const InputEvent& e : s.current) Fold(s, e);
    s.current.clear();
    std::size_t used = 0;
    for (; used < s.queue.size() && s.queue[used].frame <= frame; ++used) {
        if (s.queue[used].frame == frame)
            s.current.push_back(s.queue[used].event);
        else
            Fold(s, s.queue[used].event);
    }
    s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(used));
    s.currentFrame = frame;
}

// Brings the current frame's list up to date; within a frame only the frame number is compared.
State& Sync() {
    State& s = S();
    if (const std::int64_t frame = Frame(); frame != s.currentFrame) CatchUp(s, frame);
    return s;
}

bool HeldNow(const State& s, Key key) {
    bool held = s.held[static_cast<int>(key)];
    for (const InputEvent& e : s.current)
        if (e.key == key && (e.kind == Kind::KeyDown || e.kind == Kind::KeyUp))
            held = e.kind == Kind::KeyDown;
    return held;
}

bool Happened(Key key, Kind kind) {
    const State& s = Sync();
    return std::any_of(s.current.begin(), s.current.end(),
                       [&](const InputEvent& e) { return e.kind == kind && e.key == key; });
}

}  // namespace

void Push(const InputEvent& event) {
    State& s = Sync();
    s.queue.push_back({Frame() + 1, event});
}

void PushPointer(Kind kind, Vector2 position, int pointerId) {
    InputEvent e;
    e.kind = kind;
    e.position = position;
    e.pointerId = pointerId;
    Push(e);
}

void PushKey(Kind kind, Key key) {
    InputEvent e;
    e.kind = kind;
    e.key = key;
    Push(e);
}

std::span<const InputEvent> Events() {
    const State& s = Sync();
    return {s.current.data(), s.current.size()};
}

bool GetKey(Key key) {
    return HeldNow(Sync(), key);
}
bool GetKeyDown(Key key) {
    return Happened(key, Kind::KeyDown);
}
bool GetKeyUp(Key key) {
    return Happened(key, Kind::KeyUp);
}

bool AnyPointerDown() {
    const State& s = Sync();
    int down = s.pointersDown;
    for (const InputEvent& e : s.current) {
        if (e.kind == Kind::PointerDown) ++down;
        if (e.kind == Kind::PointerUp) down = std::max(0, down - 1);
    }
    return down > 0;
}

Vector2 PointerPosition() {
    const State& s = Sync();
    Vector2 p = s.pointer;
    for (const InputEvent& e : s.current)
        if (e.kind != Kind::KeyDown && e.kind != Kind::KeyUp) p = e.position;
    return p;
}

void Reset() {
    State& s = S();
    s.queue.clear();
    s.current.clear();
    s.currentFrame = -1;
    std::fill(std::begin(s.held), std::end(s.held), false);
    s.pointersDown = 0;
    s.pointer = {};
}

}  // namespace Engine::Input
