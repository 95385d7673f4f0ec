#pragma once
// The main camera's shake, asked for by the crash, power-ups, power-downs and the rocket's flight,
// and its zoom-out for narrow screens.
#include "platform/engine.h"

namespace Calvora::Trundlo {

class CameraShake : public Engine::Component {
public:
    // State.
    static inline CameraShake* _instance = nullptr;
    // A running shake is neither restarted nor extended.
    bool isShaking = false;
    // Where the camera goes back to when the shake ends.
    Engine::Vector3 currentPosition;

    // Operations.
    static void Camerashake(float duration, float amount);

    // Narrow screens see less of the road; below this camera width the camera zooms out.
    static constexpr float kNarrowCameraWidth = 11;
    static constexpr float kNarrowOrthographicSize = 6.5f;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Shake(float duration, float amount);

    Engine::Camera* camera = nullptr;
};

}  // namespace Calvora::Trundlo
