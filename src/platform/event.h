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
    void Clear() {
        Replace([](List& list) { list.clear(); });
    }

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

    // The list a replacement retires is kept as the next one's storage once no raise walks it, so
    // objects that listen only while in use (pooled ones) subscribe without allocating.
    template <class Edit>
    void Replace(Edit edit) {
        std::shared_ptr<const List> old = handlers_.load();
        for (;;) {
            std::shared_ptr<List> next = spare_.exchange(nullptr);
            if (!next) next = std::make_shared<List>();
            if (old)
                next->assign(old->begin(), old->end());
            else
                next->clear();
            edit(*next);
            std::shared_ptr<const List> replacement = next->empty() ? nullptr : next;
            if (handlers_.compare_exchange_weak(old, replacement)) {
                if (!replacement) spare_.store(std::move(next));
                if (old && old.use_count() == 1) spare_.store(std::const_pointer_cast<List>(std::move(old)));
                return;
            }
            spare_.store(std::move(next));
        }
    }

    std::atomic<std::shared_ptr<const List>> handlers_;
    std::atomic<std::shared_ptr<List>> spare_;
};

}  // namespace Engine
