/*
 * Scales the panel up from nothing and back down, and pulses two of its buttons in between. Start
 * sets the scale to zero so the first show has something to grow from. Showing and hiding each
 * start a 0.25 s tween and switch the pulse through TweenToggle.
 */
#include "screens/pre_game_over_panel.h"

#include "platform/tween.h"

namespace Calvora::Trundlo {

void PreGameOverPanel::OnEnable() {
    if (adsButton) adsListener_ = adsButton->onClick.AddListener([this] { AdsOnClick(); });
    if (payZinnetsButton)
        payListener_ = payZinnetsButton->onClick.AddListener([this] { PayZinnetsOnClick(); });
    if (quitButton) quitListener_ = quitButton->onClick.AddListener([this] { QuitOnClick(); });
}

void PreGameOverPanel::OnDisable() {
    // Removed by the id kept in OnEnable, so listeners that other code put on the same button
    // stay.
    if (adsButton) adsButton->onClick.RemoveListener(adsListener_);
    if (payZinnetsButton) payZinnetsButton->onClick.RemoveListener(payListener_);
    if (quitButton) quitButton->onClick.RemoveListener(quitListener_);
}

void PreGameOverPanel::Start() {
    gameObject().SetLocalScale({0, 0, 0});
}

void PreGameOverPanel::ShowPreGameOverPanel() {
    Engine::Tweens::Scale(gameObject(), Engine::Vector3{1, 1, 0}, 0.25f).SetEase(Engine::Ease::InOutBounce);
    TweenToggle(true);
}

void PreGameOverPanel::HidePreGameOverPanel() {
    Engine::Tweens::Scale(gameObject(), Engine::Vector3{0, 0, 0}, 0.25f).SetEase(Engine::Ease::InOutBounce);
    TweenToggle(false);
}

void PreGameOverPanel::TweenToggle(bool state) {
    if (state) {
        // A loop count of -1 repeats without end, and Yoyo runs each pulse out and back. The
        // pulses do not finish by themselves, so hiding has to kill them.
        if (adsButton)
            Engine::Tweens::Scale(adsButton->gameObject(), Engine::Vector3{1.05f, 1.05f, 0}, 1.25f)
                .SetLoops(-1, Engine::LoopType::Yoyo);
        if (payZinnetsButton)
            Engine::Tweens::Scale(payZinnetsButton->gameObject(), Engine::Vector3{1.05f, 1.05f, 0}, 1.16f)
                .SetLoops(-1, Engine::LoopType::Yoyo);
        return;
    }
    if (adsButton) Engine::Tweens::Kill(adsButton->gameObject());
    if (payZinnetsButton) Engine::Tweens::Kill(payZinnetsButton->gameObject());
}

}  // namespace Calvora::Trundlo
