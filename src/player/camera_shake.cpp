#include "player/camera_shake.h"

#include "flow/data_manager.h"
#include "platform/tween.h"

namespace Calvora::Trundlo {

void CameraShake::Awake() {
    _instance = this;
    camera = gameObject().GetComponent<Engine::Camera>();
}

void CameraShake::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void CameraShake::Start() {
    // The run data measured the width when it was created; it is deliberately not measured again.
    if (camera && DataManager::HasRun() && DataManager::CameraWidth() < kNarrowCameraWidth)
        camera->orthographicSize = kNarrowOrthographicSize;
}

void CameraShake::Camerashake(float duration, float amount) {
    if (_instance) _instance->Shake(duration, amount);
}

void CameraShake::Shake(float duration, float amount) {
    if (isShaking) return;
    isShaking = true;
    currentPosition = gameObject().Position();
    // The tween targets this object, so it is dropped with it and `this` is alive whenever the
    // completion runs; capturing only `this` also keeps the callback off the heap.
    Engine::Tweens::ShakePosition(gameObject(), duration, Engine::Vector3{amount, amount, amount}, 10, 90,
                                  false, true)
        .OnComplete([this] {
            isShaking = false;
            gameObject().SetPosition(currentPosition);
        });
}

}  // namespace Calvora::Trundlo
