// Events walk the handler list as it stood when the raise began.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace {

Engine::Event<int> g_event;
std::vector<std::string> g_heard;

// Listens while enabled, like the game's components.
class Listener : public Engine::Component {
public:
    explicit Listener(std::string tag) : tag_(std::move(tag)) {}
    std::function<void()> onHeard;
    void OnEnable() override {
        listening_ += g_event.Subscribe([this](int v) {
            g_heard.push_back(tag_ + std::to_string(v));
            if (onHeard) onHeard();
        });
    }
    void OnDisable() override { listening_.Release(); }

private:
    std::string tag_;
    Engine::Subscriptions listening_;
};

class EventTest : public TestSupport::EngineTest {
protected:
    void SetUp() override { g_heard.clear(); }
    void TearDown() override { g_event.Clear(); }
};

TEST_F(EventTest, DeactivationDuringARaiseKeepsTheRaiseGoing) {
    auto* a = Engine::CreateObject("a")->AddComponent<Listener>("a");
    auto* b = Engine::CreateObject("b")->AddComponent<Listener>("b");
    Engine::CreateObject("c")->AddComponent<Listener>("c");
    Engine::GameObject* late = Engine::CreateObject("d");
    late->SetActive(false);
    late->AddComponent<Listener>("d");
    a->onHeard = [&] {
        b->gameObject().SetActive(false);  // removes b during the raise
        late->SetActive(true);             // adds d during the raise
    };

    g_event.Raise(1);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a1", "b1", "c1"}));

    a->onHeard = nullptr;
    g_heard.clear();
    g_event.Raise(2);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a2", "c2", "d2"}));
}

TEST_F(EventTest, AHandlerRemovingItselfStillFinishesAndLeavesTheOthers) {
    auto* a = Engine::CreateObject("a")->AddComponent<Listener>("a");
    Engine::CreateObject("b")->AddComponent<Listener>("b");
    a->onHeard = [&] { a->gameObject().SetActive(false); };
    g_event.Raise(1);
    g_event.Raise(2);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a1", "b1", "b2"}));
}

// Listens while enabled through a handler that owns what it prints, so a handler destroyed while a
// raise still walks it is a use after free, not a quiet success.
class OwningListener : public Engine::Component {
public:
    explicit OwningListener(std::string tag) : tag_(std::move(tag)) {}
    std::function<void()> onHeard;
    void OnEnable() override {
        listening_ += g_event.Subscribe([tag = tag_ + " heard raise ", this](int v) {
            g_heard.push_back(tag + std::to_string(v));
            if (onHeard) onHeard();
        });
    }
    void OnDisable() override { listening_.Release(); }

private:
    std::string tag_;
    Engine::Subscriptions listening_;
};

// Lists retired during a raise are reused for later ones: over many raises that remove and re-add
// listeners, each raise still walks exactly the list it began with.
TEST_F(EventTest, ListsReusedAcrossRaisesStayWhole) {
    auto* a = Engine::CreateObject("a")->AddComponent<OwningListener>("a");
    std::vector<Engine::GameObject*> toggled;
    for (const char* tag : {"b", "c", "d"}) {
        toggled.push_back(Engine::CreateObject(tag));
        toggled.back()->AddComponent<OwningListener>(tag);
    }
    for (const char* tag : {"e", "f"}) Engine::CreateObject(tag)->AddComponent<OwningListener>(tag);
    bool on = true;
    a->onHeard = [&] {
        on = !on;
        for (Engine::GameObject* o : toggled) o->SetActive(on);
    };
    for (int raise = 1; raise <= 12; ++raise) {
        g_heard.clear();
        g_event.Raise(raise);
        std::vector<std::string> expected;
        // b, c and d are removed during every odd raise (still heard in it) and come back, at the
        // end of the list, during every even one (heard from the next).
        const char* order = raise == 1 ? "abcdef" : raise % 2 == 0 ? "aef" : "aefbcd";
        for (const char* t = order; *t; ++t)
            expected.push_back(std::string(1, *t) + " heard raise " + std::to_string(raise));
        EXPECT_EQ(g_heard, expected) << "raise " << raise;
    }
}

// A handler whose end subscribes another handler to the same event, once armed. A list retired while
// a raise walked it still holds the handler's last copy; the next subscription empties that list to
// build on, which changes the list under that replacement, so it loses its swap and is built again.
struct SubscribesWhenDestroyed {
    Engine::Event<>* event;
    Engine::Subscriptions* made;
    bool* armed;
    SubscribesWhenDestroyed(Engine::Event<>* e, Engine::Subscriptions* m, bool* a)
        : event(e), made(m), armed(a) {}
    SubscribesWhenDestroyed(const SubscribesWhenDestroyed&) = default;
    SubscribesWhenDestroyed& operator=(const SubscribesWhenDestroyed&) = default;
    ~SubscribesWhenDestroyed() {
        if (!*armed) return;
        *armed = false;
        *made += event->Subscribe([] {});
    }
    void operator()() const {}
};

TEST(SubscriptionTest, AHandlerSubscribedWhileTheListChangesIsKeptWhole) {
    Engine::Event<> e;
    Engine::Subscriptions made;
    bool armed = false;
    int heard = 0;
    Engine::Subscription ending = e.Subscribe(SubscribesWhenDestroyed(&e, &made, &armed));
    Engine::Subscription releaser = e.Subscribe([&] { ending.Release(); });
    e.Raise();
    armed = true;
    Engine::Subscription counted = e.Subscribe([&heard] { ++heard; });
    EXPECT_FALSE(armed) << "the retired list was not emptied while the subscription was made";
    EXPECT_EQ(e.SubscriberCount(), 3u);
    EXPECT_NO_THROW(e.Raise());
    EXPECT_EQ(heard, 1);
}

TEST(SubscriptionTest, EachTokenReleasesOnlyItsOwnHandler) {
    Engine::Event<> e;
    int x = 0, y = 0;
    Engine::Subscription first = e.Subscribe([&] { ++x; });
    Engine::Subscription second = e.Subscribe([&] { ++y; });
    second.Release();
    e.Raise();
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    first.Release();
    EXPECT_FALSE(e.HasSubscribers());
    e.Raise();
    EXPECT_EQ(x, 1);
}

// Subscription tokens.

TEST(SubscriptionTest, AHandlerStaysWhileItsTokenLivesAndGoesWithIt) {
    Engine::Event<int> e;
    std::vector<int> heard;
    {
        Engine::Subscription token = e.Subscribe([&](int v) { heard.push_back(v); });
        e.Raise(1);
        Engine::Subscription moved = std::move(token);  // moving keeps it subscribed
        e.Raise(2);
    }
    e.Raise(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_FALSE(e.HasSubscribers());
}

TEST(SubscriptionTest, AssigningAnotherReleasesTheHandlerItHeld) {
    Engine::Event<> e;
    std::string heard;
    Engine::Subscription token = e.Subscribe([&] { heard += "a"; });
    token = e.Subscribe([&] { heard += "b"; });
    e.Raise();
    token = Engine::Subscription{};
    e.Raise();
    EXPECT_EQ(heard, "b");
    EXPECT_FALSE(e.HasSubscribers());
}

// Released during a raise, a handler still runs in that raise (the list as it stood) and not after.
TEST(SubscriptionTest, ReleasedDuringARaiseItFinishesThatRaiseOnly) {
    Engine::Event<> e;
    std::string heard;
    Engine::Subscription a, b, c;
    a = e.Subscribe([&] {
        heard += "a";
        a.Release();  // itself, while it runs
        b.Release();  // one still to come in this raise
    });
    b = e.Subscribe([&] { heard += "b"; });
    c = e.Subscribe([&] { heard += "c"; });
    e.Raise();
    e.Raise();
    EXPECT_EQ(heard, "abcc");
    EXPECT_EQ(e.SubscriberCount(), 1u);
}

TEST(SubscriptionTest, ATokenOutlivingItsEventDoesNothing) {
    Engine::Subscription outlives;
    {
        Engine::Event<> e;
        outlives = e.Subscribe([] {});
    }
    outlives.Release();
    // A handler holding a token of its own event goes while the event goes.
    auto e = std::make_unique<Engine::Event<>>();
    auto held = std::make_shared<Engine::Subscription>();
    *held = e->Subscribe([held] {});
    held.reset();
    e.reset();
}

TEST(SubscriptionTest, ATokenOfAClearedEventLeavesLaterHandlersAlone) {
    Engine::Event<> e;
    int later = 0;
    Engine::Subscription cleared = e.Subscribe([] {});
    e.Clear();
    Engine::Subscription kept = e.Subscribe([&] { ++later; });
    cleared.Release();
    e.Raise();
    EXPECT_EQ(later, 1);
}

TEST(SubscriptionTest, AGroupReleasesTogetherAndCanListenAgain) {
    Engine::Event<> e;
    Engine::Event<int> f;
    int heard = 0;
    Engine::Subscriptions group;
    group += e.Subscribe([&] { ++heard; });
    group += f.Subscribe([&](int) { ++heard; });
    group.Release();
    e.Raise();
    f.Raise(1);
    EXPECT_EQ(heard, 0);
    group += e.Subscribe([&] { ++heard; });
    e.Raise();
    EXPECT_EQ(heard, 1);
}

// Listens from when it is created until it goes, keeping its token: nothing releases it by hand.
class LifelongListener : public Engine::Component {
public:
    void Awake() override {
        listening_ += g_event.Subscribe([this](int v) { g_heard.push_back(name_ + std::to_string(v)); });
    }

private:
    std::string name_ = "lifelong";
    Engine::Subscriptions listening_;
};

TEST_F(EventTest, AComponentDestroyedMidRunHearsNothingMore) {
    Engine::GameObject* object = Engine::CreateObject("listener");
    object->AddComponent<LifelongListener>();
    g_event.Raise(1);
    Engine::Destroy(object);
    runtime().Step();
    g_event.Raise(2);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"lifelong1"}));
    EXPECT_FALSE(g_event.HasSubscribers());
}

}  // namespace
