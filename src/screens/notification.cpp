/*
 * Opens a popup with a message and closes it from either button or the back key. Both setters
 * activate the object; the second also hides the menu's game-over image and subscribes a callback
 * to a static event. BackButton hides the popup first, then raises that event and empties it.
 */
#include "screens/notification.h"

#include "screens/menu_manager.h"

namespace Calvora {

void Notification::SetNotificationMessage(const std::string& message) {
    gameObject().SetActive(true);
    if (_message) _message->text = message;
}

void Notification::SetNotificationMessage(const std::string& message, OnNotificationClosed closedEvent) {
    if (Trundlo::MenuManager::instance && Trundlo::MenuManager::instance->gameOverImage)
        Trundlo::MenuManager::instance->gameOverImage->SetActive(false);
    gameObject().SetActive(true);
    if (_message) _message->text = message;
    // The event and this list are shared by all popups, so callbacks add up: two messages set
    // before a close have both their callbacks run at that close.
    if (closedEvent) closedCallbacks_.push_back(NotificationClosedEvent.Subscribe(std::move(closedEvent)));
}

void Notification::OnEnable() {
    if (confirmButton) confirmButton->onClick.AddListener([this] { BackButton(); });
    if (quitButton) quitButton->onClick.AddListener([this] { BackButton(); });
}

void Notification::OnDisable() {
    if (confirmButton) confirmButton->onClick.RemoveAllListeners();
    if (quitButton) quitButton->onClick.RemoveAllListeners();
}

void Notification::Update() {
    if (Engine::UI::BackKeyDown()) BackButton();
}

void Notification::BackButton() {
    gameObject().SetActive(false);
    if (!NotificationClosedEvent.HasSubscribers()) return;
    NotificationClosedEvent.Raise();
    // One-shot: every handler attached so far has had its call.
    NotificationClosedEvent.Clear();
    closedCallbacks_.clear();
}

}  // namespace Calvora
