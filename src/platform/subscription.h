#pragma once
// What Event::Subscribe returns. The handler stays subscribed while its token lives and goes when the
// token goes, is released or is assigned another, so a listener that keeps its tokens as members
// cannot leave a handler behind. A token may outlive its event: releasing it then does nothing.
//
//     listening_ += GameController::OnGameStateChanged.Subscribe([this](GameState s) { ... });  // OnEnable
//     listening_.Release();                                                                   // OnDisable
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Engine {

template <class... Args>
class Event;

namespace detail {
// The part of an event that its subscriptions may outlive: how to reach the event while it exists.
struct EventAnchor {
    void* event;
    void (*remove)(void* event, std::uint64_t id);
};
}  // namespace detail

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    ~Subscription() { Release(); }
    Subscription(Subscription&& other) noexcept
        : anchor_(std::move(other.anchor_)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Release();
            anchor_ = std::move(other.anchor_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Unsubscribes now; the token is empty afterwards. A raise under way still calls the handler.
    void Release() {
        if (id_ == 0) return;
        const std::uint64_t id = std::exchange(id_, 0);
        if (const std::shared_ptr<const detail::EventAnchor> anchor = std::exchange(anchor_, {}).lock())
            anchor->remove(anchor->event, id);
    }

private:
    template <class... Args>
    friend class Event;
    Subscription(std::weak_ptr<const detail::EventAnchor> anchor, std::uint64_t id)
        : anchor_(std::move(anchor)), id_(id) {}

    std::weak_ptr<const detail::EventAnchor> anchor_;
    std::uint64_t id_ = 0;
};

// The subscriptions of one listener, released together: when it stops listening, or when it goes.
// The first few are held in place, so a listener that comes and goes (a pooled one) never allocates.
class Subscriptions {
public:
    Subscriptions& operator+=(Subscription subscription) {
        if (held_ < inPlace_.size())
            inPlace_[held_++] = std::move(subscription);
        else
            more_.push_back(std::move(subscription));
        return *this;
    }
    void Release() {
        for (std::size_t i = 0; i < held_; ++i) inPlace_[i].Release();
        held_ = 0;
        more_.clear();
    }

private:
    std::array<Subscription, 4> inPlace_;
    std::size_t held_ = 0;
    std::vector<Subscription> more_;
};

}  // namespace Engine
