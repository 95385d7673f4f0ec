/*
 * Raises tap, hold and release events, with isPointerDown as the link between them: a press sets
 * it, Update raises a hold on each frame while it is set, and a release clears it.
 */
#include "flow/input_handler.h"

#include "flow/seams.h"
#include "platform/ui.h"

namespace Calvora::Trundlo {

void InputHandler::OnTap() {
    if (OnTapAction.HasSubscribers() && !MenuPauseSeam::Current().MenuPaused()) OnTapAction.Raise();
}

void InputHandler::OnTapHold() {
    if (OnTapHoldAction.HasSubscribers() && !MenuPauseSeam::Current().MenuPaused()) OnTapHoldAction.Raise();
}

void InputHandler::OnPointerDown(const Engine::PointerEventData&) {
    isPointerDown = true;
}

void InputHandler::OnPointerUp(const Engine::PointerEventData&) {
    // Cleared before the pause check, so a release under the menu still ends the hold, though
    // silently.
    isPointerDown = false;
    if (OnTapReleaseHoldAction.HasSubscribers() && !MenuPauseSeam::Current().MenuPaused())
        OnTapReleaseHoldAction.Raise();
}

void InputHandler::OnEnable() {
    if (isPointerDown && !Engine::UI::IsHeld(gameObject())) OnPointerUp(Engine::PointerEventData{});
}

void InputHandler::Update() {
    if (isPointerDown) OnTapHold();
}

}  // namespace Calvora::Trundlo
