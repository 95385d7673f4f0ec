#pragma once
// A scene component with one static instance, found or made on first use. The most recently
// created instance wins; a second one is neither refused nor destroyed.
#include "platform/engine.h"

namespace Calvora::Utils {

template <class T>
class Singleton : public Engine::Component {
public:
    static T* Instance() {
        if (T* live = _instance.Get()) return live;
        _instance = Engine::FindObjectOfType<T>();
        if (!_instance) {
            Engine::GameObject* holder = Engine::CreateObject("Singleton");
            _instance = holder->AddComponent<T>();
        }
        return _instance.Get();
    }

    // Derived components that extend this must call it.
    void Awake() override {
        if (Engine::Application::IsPlaying()) _instance = static_cast<T*>(this);
    }

protected:
    static inline Engine::Ref<T> _instance;
};

}  // namespace Calvora::Utils
