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
    if (camera && DataManager::_instance && DataManager::CameraWidth() < kNarrowCameraWidth)
        camera->orthographicSize = kNarrowOrthographicSize;
}

void CameraShake::Camerashake(float duration, float amount) {
    if (_instance) _instance->Shake(duration, amount);
}

void CameraShake::Shake(float duration, float amount) {
    if (isShaking) return;
    isShaking = true;
    currentPosition = gameObject().Position();
    Engine::Ref<CameraShake> self(this);
    Engine::Tweens::ShakePosition(gameObject(), duration, Engine::Vector3{amount, amount, amount}, 10, 90,
                                  false, true)
        .OnComplete([self] {
            CameraShake* shake = self.Get();
            if (!shake) return;
            shake->isShaking = false;
            shake->gameObject().SetPosition(shake->currentPosition);
        });
}

}  // namespace Calvora::Trundlo
