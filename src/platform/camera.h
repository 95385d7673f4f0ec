#pragma once
// The orthographic camera that looks at the world.
#include "platform/object.h"

namespace Engine {

class Camera : public Component {
public:
    float orthographicSize = 5;
    // Width over height of the view.
    float aspect = 16.0f / 9.0f;
    Color background{0.53f, 0.81f, 0.92f, 1};

    void Awake() override;
    void OnDestroy() override;
    static Camera* Main();
};

}  // namespace Engine
