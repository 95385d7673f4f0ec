#pragma once
// Raw player input: pointer (mouse and touch) presses and keys, as a per-frame queue.
//
// A front end (the desktop window, a test, the autopilot) calls Push between or during frames; each
// event is delivered in the next frame: from its stage 1 (input) to its end, Events() lists it, in
// arrival order. Readers at stage 1 (the game's input area, the UI) and later stages of that frame
// all see the same list; nothing is consumed by reading.
//
// Meaning of keys for the game: Space is a tap/hold of the playing area (KeyDown = pointer down,
// KeyUp = pointer up), Escape is back (pause, close), P is pause, M mutes. Touch input never arrives twice:
// the window drops the mouse events SDL synthesises from touches.
#include <span>

#include "platform/math.h"

namespace Engine::Input {

enum class Kind { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp };

enum class Key { None, Space, Escape, P, F11, M, Other };

struct InputEvent {
    Kind kind = Kind::PointerDown;
    Vector2 position{};  // pointer events: screen pixels of the drawn frame, origin top left
    int pointerId = 0;   // -1 for the mouse, the finger number for touches
    Key key = Key::None;
};

inline constexpr int kMousePointer = -1;

// Queues an event for the next frame.
void Push(const InputEvent& event);
void PushPointer(Kind kind, Vector2 position, int pointerId = kMousePointer);
void PushKey(Kind kind, Key key);

// The events of the current frame, oldest first.
std::span<const InputEvent> Events();

// Key state as of the current frame's events.
bool GetKey(Key key);      // held
bool GetKeyDown(Key key);  // went down this frame
bool GetKeyUp(Key key);    // went up this frame

// True while any pointer is down (as of this frame's events); its last known position.
bool AnyPointerDown();
Vector2 PointerPosition();

// Forgets queued events and held state (between tests, after a scene load).
void Reset();

}  // namespace Engine::Input
