#include "flow/input_handler.h"

#include "flow/hooks.h"
#include "platform/ui.h"

namespace Calvora::Trundlo {

void InputHandler::OnTap() {
    if (OnTapAction.HasSubscribers() && !Hooks::CallMenuPaused()) OnTapAction.Raise();
}

void InputHandler::OnTapHold() {
    if (OnTapHoldAction.HasSubscribers() && !Hooks::CallMenuPaused()) OnTapHoldAction.Raise();
}

void InputHandler::OnPointerDown(const Engine::PointerEventData&) {
    isPointerDown = true;
}

void InputHandler::OnPointerUp(const Engine::PointerEventData&) {
    isPointerDown = false;
    if (OnTapReleaseHoldAction.HasSubscribers() && !Hooks::CallMenuPaused()) OnTapReleaseHoldAction.Raise();
}

void InputHandler::OnEnable() {
    if (isPointerDown && !Engine::UI::IsHeld(gameObject())) OnPointerUp(Engine::PointerEventData{});
}

void InputHandler::Update() {
    if (isPointerDown) OnTapHold();
}

}  // namespace Calvora::Trundlo
