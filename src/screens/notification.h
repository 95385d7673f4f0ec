#pragma once
// A message popup: a text and two buttons that both close it, as does the back key. Callbacks
// attached with a message run once, at the next close.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace Calvora {

class Notification : public Engine::Component {
public:
    using OnNotificationClosed = std::function<void()>;

    // Settings.
    Engine::UI::Button* confirmButton = nullptr;
    Engine::UI::Button* quitButton = nullptr;
    Engine::UI::Text* _message = nullptr;

    static inline Engine::Event<> NotificationClosedEvent;

    void SetNotificationMessage(const std::string& message);
    void SetNotificationMessage(const std::string& message, OnNotificationClosed closedEvent);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void BackButton();
    // The callbacks attached with a message: held for the process, like the event, until a close
    // clears them all.
    static inline std::vector<Engine::Subscription> closedCallbacks_;
};

}  // namespace Calvora
