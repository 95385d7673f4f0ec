// Events walk the handler list as it stood when the raise began.
#include <gtest/gtest.h>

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
        g_event.Subscribe(this, [this](int v) {
            g_heard.push_back(tag_ + std::to_string(v));
            if (onHeard) onHeard();
        });
    }
    void OnDisable() override { g_event.Unsubscribe(this); }

private:
    std::string tag_;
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
        g_event.Subscribe(this, [tag = tag_ + " heard raise ", this](int v) {
            g_heard.push_back(tag + std::to_string(v));
            if (onHeard) onHeard();
        });
    }
    void OnDisable() override { g_event.Unsubscribe(this); }

private:
    std::string tag_;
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

TEST_F(EventTest, OwnersAndSlotsIdentifyHandlers) {
    Engine::Event<> e;
    int x = 0, y = 0;
    const int owner = 0;
    e.Subscribe(
        &owner, [&] { ++x; }, 0);
    e.Subscribe(
        &owner, [&] { ++y; }, 1);
    e.Unsubscribe(&owner, 1);
    e.Raise();
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    e.UnsubscribeAll(&owner);
    EXPECT_FALSE(e.HasSubscribers());
    e.Raise();
    EXPECT_EQ(x, 1);
}

}  // namespace
