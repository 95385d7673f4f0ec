#pragma once
// Static multicast events. Subscribing replaces the handler list as a whole (copy on write, swapped in
// by compare-and-swap), so a raise walks the list as it stood when it began: handlers added during a
// raise run from the next raise, handlers removed during it still run in it.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Engine {

template <class... Args>
class Event {
public:
    using Function = std::function<void(Args...)>;

    // The owner (and a slot, when one owner adds several handlers) identifies a handler for removal.
    void Subscribe(const void* owner, Function fn, int slot = 0) {
        Replace([&](List& list) { list.push_back(Handler{owner, slot, std::move(fn)}); });
    }
    void Unsubscribe(const void* owner, int slot = 0) {
        Replace([&](List& list) {
            std::erase_if(list, [&](const Handler& h) { return h.owner == owner && h.slot == slot; });
        });
    }
    void UnsubscribeAll(const void* owner) {
        Replace([&](List& list) { std::erase_if(list, [&](const Handler& h) { return h.owner == owner; }); });
    }
    void Clear() { handlers_.store(nullptr); }

    bool HasSubscribers() const {
        auto list = handlers_.load();
        return list && !list->empty();
    }
    std::size_t SubscriberCount() const {
        auto list = handlers_.load();
        return list ? list->size() : 0;
    }

    void Raise(Args... args) const {
        const std::shared_ptr<const List> list = handlers_.load();
        if (!list) return;
        for (const Handler& h : *list) h.fn(args...);
    }

private:
    struct Handler {
        const void* owner;
        int slot;
        Function fn;
    };
    using List = std::vector<Handler>;

    template <class Edit>
    void Replace(Edit edit) {
        std::shared_ptr<const List> old = handlers_.load();
        for (;;) {
            auto next = old ? std::make_shared<List>(*old) : std::make_shared<List>();
            edit(*next);
            std::shared_ptr<const List> replacement = next->empty() ? nullptr : std::move(next);
            if (handlers_.compare_exchange_weak(old, replacement)) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> handlers_;
};

}  // namespace Engine
