#include "player/horn.h"

#include "platform/audio.h"
#include "platform/tween.h"
#include "world/layer_id.h"
#include "world/obstacle.h"

namespace Calvora::Trundlo {

void Horn::Update() {
    if (player) gameObject().SetPosition(player->Position());
}

void Horn::OnTriggerEnter2D(const Engine::Collider2DContact& other) {
    if (!other.other || other.Layer() != ToInt(LayerID::Obstacle)) return;
    Engine::Audio::Play("Horn", 1);
    Engine::Ref<Obstacle> obstacle(other.other->GetComponent<Obstacle>());
    Engine::Tweens::Move(*other.other, kBlowTarget, kBlowSeconds).OnComplete([obstacle] {
        if (Obstacle* o = obstacle.Get()) o->PoolDestroy();
    });
}

}  // namespace Calvora::Trundlo
