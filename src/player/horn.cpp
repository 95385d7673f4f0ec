#include "player/horn.h"

#include "platform/audio.h"
#include "platform/tween.h"
#include "world/layer_id.h"
#include "world/pooled_component.h"

namespace Calvora::Trundlo {

void Horn::Update() {
    if (player) gameObject().SetPosition(player->Position());
}

void Horn::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    if (!other.other || other.Layer() != ToInt(LayerID::Obstacle)) return;
    Engine::Audio::Play("Horn", 1);
    // Road obstacles and crows alike go back to their pools when the blow ends. The blow is aimed
    // at the object, so handing it out again cancels it, and a tween whose object is gone ends
    // without its completion: the component is alive whenever this runs.
    auto* pooled = other.other->GetComponent<PooledComponent>();
    Engine::Tweens::Move(*other.other, kBlowTarget, kBlowSeconds).OnComplete([pooled] {
        if (pooled) pooled->PoolDestroy();
    });
}

}  // namespace Calvora::Trundlo
