#pragma once
// What a screen-space element learns of a pointer going down or up on it.
#include "platform/math.h"

namespace Engine {

struct PointerEventData {
    Vector2 position;  // screen pixels, origin top left
    int pointerId = 0;
};

}  // namespace Engine
