#pragma once
// Static multicast events. Subscribing replaces the handler list as a whole (copy on write, swapped in
// by compare-and-swap), so a raise walks the list as it stood when it began: handlers added during a
// raise run from the next raise, handlers removed during it still run in it. A subscription is a
// token (platform/subscription.h) that unsubscribes its handler when it goes. The lists share each
// subscribed function, so copying one copies counted pointers, not functions.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/subscription.h"

namespace Engine {

template <class... Args>
class Event {
public:
    using Function = std::function<void(Args...)>;

    Event() = default;
    // Subscriptions that outlive the event find it gone before its handlers go.
    ~Event() { anchor_.reset(); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The handler is called by every raise until the returned token goes or is released.
    [[nodiscard]] Subscription Subscribe(Function fn) {
        const std::uint64_t id = ++lastId_;
        const Handler handler(pool_.Make(std::move(fn)), id);
        // Copied, not moved: a replacement that loses its swap is built again, and must find the
        // handler whole.
        Replace([&](const List* old, List& next) {
            if (old) next.assign(old->begin(), old->end());
            next.push_back(handler);
            return true;
        });
        return Subscription(anchor_, id);
    }

    // Removes every handler: for events whose handlers run once and are then dropped together.
    void Clear() {
        Replace([](const List* old, List&) { return old != nullptr; });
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
        for (const Handler& h : *list) h.Call(args...);
    }

private:
    static void RemoveSubscribed(void* event, std::uint64_t id) {
        static_cast<Event*>(event)->Replace([id](const List* old, List& next) {
            // Gone already when the event was cleared: then nothing changes.
            if (!old) return false;
            const auto gone =
                std::find_if(old->begin(), old->end(), [id](const Handler& h) { return h.Id() == id; });
            if (gone == old->end()) return false;
            next.assign(old->begin(), gone);
            next.insert(next.end(), std::next(gone), old->end());
            return true;
        });
    }

    std::shared_ptr<const detail::EventAnchor> anchor_ =
        std::make_shared<const detail::EventAnchor>(detail::EventAnchor{this, &RemoveSubscribed});
    std::uint64_t lastId_ = 0;

    class Pool;
    // One subscribed function, held by every list it is in. When the last list lets go of it, what it
    // captured goes at once and the node waits in the pool for the next subscription, so listeners
    // that come and go do not allocate.
    struct Node {
        Function fn;
        std::atomic<std::size_t> holders{0};
        Pool* pool = nullptr;
        Node* nextFree = nullptr;
    };

    // The nodes let go, for reuse; a short lock, as subscriptions may come from any thread.
    class Pool {
    public:
        Node* Make(Function fn) {
            Lock();
            if (!free_) Grow();
            Node* node = free_;
            free_ = node->nextFree;
            Unlock();
            node->fn = std::move(fn);
            node->holders.store(1, std::memory_order_relaxed);
            return node;
        }
        void Return(Node* node) {
            node->fn = nullptr;
            Lock();
            node->nextFree = free_;
            free_ = node;
            Unlock();
        }

    private:
        // Nodes come in blocks that double what the pool holds, as the lists' room does, so a new
        // peak of listeners seldom allocates.
        void Grow() {
            const std::size_t count = std::max(held_, kHandlersAhead);
            blocks_.push_back(std::make_unique<Node[]>(count));
            for (std::size_t i = 0; i < count; ++i) {
                Node& node = blocks_.back()[i];
                node.pool = this;
                node.nextFree = free_;
                free_ = &node;
            }
            held_ += count;
        }
        void Lock() {
            while (busy_.test_and_set(std::memory_order_acquire)) {
            }
        }
        void Unlock() { busy_.clear(std::memory_order_release); }
        std::atomic_flag busy_;
        Node* free_ = nullptr;
        std::size_t held_ = 0;
        std::vector<std::unique_ptr<Node[]>> blocks_;
    };

    // A list's hold on one node, and the id its Subscription names it by.
    class Handler {
    public:
        Handler(Node* node, std::uint64_t id) : node_(node), id_(id) {}
        Handler(const Handler& other) noexcept : node_(other.node_), id_(other.id_) {
            if (node_) node_->holders.fetch_add(1, std::memory_order_relaxed);
        }
        Handler(Handler&& other) noexcept : node_(std::exchange(other.node_, nullptr)), id_(other.id_) {}
        Handler& operator=(const Handler& other) noexcept {
            Handler copy(other);
            return *this = std::move(copy);
        }
        Handler& operator=(Handler&& other) noexcept {
            if (this != &other) {
                LetGo();
                node_ = std::exchange(other.node_, nullptr);
                id_ = other.id_;
            }
            return *this;
        }
        ~Handler() { LetGo(); }

        std::uint64_t Id() const { return id_; }
        void Call(Args... args) const { node_->fn(args...); }

    private:
        void LetGo() {
            if (node_ && node_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                node_->pool->Return(node_);
            node_ = nullptr;
        }
        Node* node_;
        std::uint64_t id_;
    };
    using List = std::vector<Handler>;

    // Builds the next list from the current one (none when empty) into an empty one, or says that
    // nothing changes. Lists a replacement retires are kept, with their capacity, as the storage of
    // later ones. A list a raise is still walking waits among them until the raise lets go of it, so
    // objects that listen only while in use (pooled ones, which also stop listening inside a raise)
    // subscribe and unsubscribe without allocating once the spares have grown to the event's size.
    template <class Build>
    void Replace(Build build) {
        std::shared_ptr<const List> old = handlers_.load();
        for (;;) {
            std::shared_ptr<List> next = TakeSpare();
            if (!next) next = std::make_shared<List>();
            // Room to spare: the lists take turns, and each should grow only a few times.
            if (const std::size_t wanted = (old ? old->size() : 0) + 1; next->capacity() < wanted)
                next->reserve(std::max<std::size_t>(2 * wanted, kHandlersAhead));
            if (!build(old.get(), *next)) {
                Keep(std::move(next));
                return;
            }
            std::shared_ptr<const List> replacement = next->empty() ? nullptr : next;
            if (handlers_.compare_exchange_weak(old, replacement)) {
                if (!replacement) Keep(std::move(next));
                if (old) Keep(std::const_pointer_cast<List>(std::move(old)));
                return;
            }
            Keep(std::move(next));
        }
    }

    // A spare no raise holds any more, emptied of its handlers; none when there is no such spare.
    std::shared_ptr<List> TakeSpare() {
        for (auto& slot : spares_) {
            std::shared_ptr<List> spare = slot.exchange(nullptr);
            if (!spare) continue;
            if (spare.use_count() == 1) {
                spare->clear();
                return spare;
            }
            std::shared_ptr<List> empty;
            slot.compare_exchange_strong(empty, std::move(spare));
        }
        return nullptr;
    }

    // Keeps a retired list for reuse; with every place taken it is let go. One no raise holds is
    // emptied now, so handlers (and what they capture) do not outlive their unsubscription.
    void Keep(std::shared_ptr<List> list) {
        if (list.use_count() == 1) list->clear();
        for (auto& slot : spares_) {
            std::shared_ptr<List> empty;
            if (slot.compare_exchange_strong(empty, list)) return;
        }
    }

    // Enough for a raise in which a few handlers unsubscribe and others subscribe: the walked list,
    // the list being built and the ones retired in between.
    static constexpr std::size_t kSpares = 4;
    static constexpr std::size_t kHandlersAhead = 32;
    // Before the lists, which give their nodes back to it as they go.
    Pool pool_;
    std::atomic<std::shared_ptr<const List>> handlers_;
    std::array<std::atomic<std::shared_ptr<List>>, kSpares> spares_;
};

}  // namespace Engine
