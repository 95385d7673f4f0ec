// Navigation: game events show and hide screens and popups.
#include <algorithm>

#include "platform/popups.h"
#include "runtime/popups/popup_system.h"
#include "runtime/popups/templates.h"

namespace Engine::Navigation {

// Switches screens, and the popups named with them, when a named game event arrives. Screens
// gathers the objects behind a name from two sources, the registry kept by the popup system and
// the live Screen components, and SendGameEvent turns them off or on as the event's route says,
// hiding before showing. Registering makes the popup system if there is none yet; lookups and
// removal use only one that exists.
void RegisterScreen(const std::string& screen, GameObject* object) {
    Popups::PopupSystem* sys = Popups::PopupSystem::Get();
    if (!sys || !object) return;
    auto& registry = sys->ScreenRegistry();
    for (const auto& e : registry)
        if (e.screen == screen && e.object == object) return;
    // The life token lets ScreenRegistry drop the entry once the object is gone, so unregistering
    // is optional.
    registry.push_back({screen, object, object->Life()});
}

void UnregisterScreen(const std::string& screen, GameObject* object) {
    if (Popups::PopupSystem* sys = Popups::PopupSystem::Find())
        std::erase_if(sys->ScreenRegistry(),
                      [&](const auto& e) { return e.screen == screen && e.object == object; });
}

std::vector<GameObject*> Screens(std::string_view screen) {
    std::vector<GameObject*> out;
    if (!Runtime::Current()) return out;
    if (Popups::PopupSystem* sys = Popups::PopupSystem::Find())
        for (const auto& e : sys->ScreenRegistry())
            if (e.screen == screen && !e.object->IsDestroyed()) out.push_back(e.object);
    // An object may be registered and also carry a Screen component; the search keeps it from
    // being listed twice.
    detail::ForEachLiveComponent([&](Component* c) {
        if (auto* s = dynamic_cast<Screen*>(c); s && s->screenName == screen)
            if (std::find(out.begin(), out.end(), &c->gameObject()) == out.end())
                out.push_back(&c->gameObject());
        return true;
    });
    return out;
}

bool IsScreenShown(std::string_view screen) {
    const auto objects = Screens(screen);
    return std::any_of(objects.begin(), objects.end(), [](GameObject* o) { return o->ActiveInHierarchy(); });
}

void SendGameEvent(const std::string& event) {
    if (const Route* found = FindRoute(event); found && Runtime::Current()) {
        // A copy: what the screens do when they switch may redefine routes.
        const Route route = *found;
        // Screens returns a fresh list for each name, so objects that register or unregister
        // screens while switching don't disturb this loop.
        for (const auto& name : route.hide)
            for (GameObject* o : Screens(name)) o->SetActive(false);
        for (const auto& name : route.show)
            for (GameObject* o : Screens(name)) o->SetActive(true);
        for (const auto& name : route.hidePopups) Popups::HideAll(name);
        for (const auto& name : route.showPopups) Popups::Get(name).Show(Popups::Transition::Animated);
    }
    // Raised even when the event has no route, and after the route's switches have been made.
    OnGameEvent.Raise(event);
}

}  // namespace Engine::Navigation
