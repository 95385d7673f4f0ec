// The engine's lifecycle promises: order of calls for scene objects and clones, deferred destroy,
// and routines stopping with their object.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace {

using Engine::GameObject;

// Records engine callbacks as strings in one shared list and compares that list with the exact
// order expected. Recorder appends to g_calls from the callbacks it overrides; a test builds
// objects, drives frames with runtime().Step() or a scene load, then drains the list with Take(),
// so an expectation covers only what happened since the last drain. The tests of transforms and of
// the hierarchy version leave the list aside and compare positions, scales and version numbers
// directly. The list is global, so the fixture empties it before each test.
std::vector<std::string> g_calls;

// The tag tells several recorders apart in the one list. An entry is the callback's name, a space
// and the tag, so "Start b" is the Start of the recorder tagged b, and the expectations must spell
// it the same way.
class Recorder : public Engine::Component {
public:
    explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
    void Awake() override { g_calls.push_back("Awake " + tag_); }
    void OnEnable() override { g_calls.push_back("OnEnable " + tag_); }
    void OnDisable() override { g_calls.push_back("OnDisable " + tag_); }
    void Start() override { g_calls.push_back("Start " + tag_); }
    void Update() override { g_calls.push_back("Update " + tag_); }
    void OnDestroy() override { g_calls.push_back("OnDestroy " + tag_); }

private:
    std::string tag_;
};

class LifecycleTest : public TestSupport::EngineTest {
protected:
    void SetUp() override { g_calls.clear(); }
    // Hands over the calls so far and leaves the list empty in one step. A test that ignores the
    // result uses it to drop the calls its own setup made.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, SceneObjectsAwakeThenEnableThenStartBeforeFirstUpdate) {
    runtime().RegisterScene("Test", [] {
        Engine::CreateObject("a")->AddComponent<Recorder>("a");
        GameObject* b = Engine::CreateObject("b");
        b->AddComponent<Recorder>("b");
        GameObject* hidden = Engine::CreateObject("hidden", b);
        hidden->AddComponent<Recorder>("hidden");
        // Switched off while the scene is still being built, after its Recorder was added. That no
        // "Awake hidden" follows shows that a scene load holds Awake back until the builder has
        // returned.
        hidden->SetActive(false);
    });
    runtime().LoadSceneNow("Test");
    // Both Awakes come before the first OnEnable, so an OnEnable can count on the scene's other
    // active objects having awoken. Start is missing because it waits for the first frame.
    EXPECT_EQ(Take(), (Calls{"Awake a", "Awake b", "OnEnable a", "OnEnable b"}));
    runtime().Step();
    EXPECT_EQ(Take(), (Calls{"Start a", "Start b", "Update a", "Update b"}));
    runtime().Step();
    EXPECT_EQ(Take(), (Calls{"Update a", "Update b"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivationOnly) {
    GameObject* o = Engine::CreateObject("o");
    // Has to come before AddComponent: on an active object the Recorder would awake without
    // waiting for SetActive(true).
    o->SetActive(false);
    o->AddComponent<Recorder>("o");
    EXPECT_TRUE(Take().empty());
    o->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"Awake o", "OnEnable o"}));
    o->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"OnDisable o"}));
    o->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"OnEnable o"}));
    runtime().Step();
    // Two activations before the first frame still owe a single Start, and it is paid by the
    // frame, not by the activation.
    EXPECT_EQ(Take(), (Calls{"Start o", "Update o"}));
}

TEST_F(LifecycleTest, CloneAwakesInsideInstantiateAndStartsNextFrame) {
    const Engine::Prefab prefab{"Coin", [](GameObject& root) {
                                    root.AddComponent<Recorder>("root");
                                    Engine::CreateObject("child", &root)->AddComponent<Recorder>("child");
                                }};
    GameObject* clone = Engine::Instantiate(prefab, {3, 4, 0});
    EXPECT_EQ(clone->Name(), "Coin(Clone)");
    EXPECT_TRUE(clone->ActiveSelf());
    EXPECT_EQ(clone->Parent(), nullptr);
    EXPECT_EQ(clone->Position(), (Engine::Vector3{3, 4, 0}));
    // Drained before any Step, so these four calls were made inside Instantiate. Within each phase
    // the parent goes before its child, and both Awakes go before either OnEnable.
    EXPECT_EQ(Take(), (Calls{"Awake root", "Awake child", "OnEnable root", "OnEnable child"}));
    runtime().Step();
    EXPECT_EQ(Take(), (Calls{"Start root", "Start child", "Update root", "Update child"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    class SelfDestroy : public Engine::Component {
    public:
        // Asks for its own object's end from inside the update pass, which works only because the
        // object stays alive until that pass is over.
        void Update() override { Engine::Destroy(&gameObject()); }
    };
    GameObject* o = Engine::CreateObject("o");
    o->AddComponent<Recorder>("o");
    o->AddComponent<SelfDestroy>();
    // Taken while the component lives, so that it can be asked afterwards whether the component is
    // gone without touching the dead object.
    Engine::Ref<Recorder> ref(o->GetComponent<Recorder>());
    Take();
    runtime().Step();
    // The object goes in the same Step that asked for it, after the updates, with OnDisable before
    // OnDestroy.
    EXPECT_EQ(Take(), (Calls{"Start o", "Update o", "OnDisable o", "OnDestroy o"}));
    EXPECT_FALSE(ref.IsAlive());
    runtime().Step();
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, ComponentEnabledLateStartsBeforeItsFirstUpdate) {
    GameObject* o = Engine::CreateObject("o");
    auto* r = o->AddComponent<Recorder>("o");
    // Disabled before its first frame, so its Start is still owed. The idle Step below calls
    // neither Start nor Update, and the first Step after it is enabled again calls both.
    r->SetEnabled(false);
    EXPECT_EQ(Take(), (Calls{"Awake o", "OnEnable o", "OnDisable o"}));
    runtime().Step();
    EXPECT_TRUE(Take().empty());
    r->SetEnabled(true);
    EXPECT_EQ(Take(), (Calls{"OnEnable o"}));
    runtime().Step();
    EXPECT_EQ(Take(), (Calls{"Start o", "Update o"}));
}

// However a component comes by its Update (its own, a base's, one declared private or beside an
// overload), it is called each frame in creation order; one without an Update still starts.
TEST_F(LifecycleTest, UpdateReachesEveryComponentThatHasOneInCreationOrder) {
    // Has a Start but no Update, so it must show up among the first frame's Starts and nowhere
    // after them.
    class Silent : public Engine::Component {
    public:
        void Start() override { g_calls.push_back("Start silent"); }
    };
    class Inherited : public Recorder {
    public:
        Inherited() : Recorder("inherited") {}
    };
    // The override is private here, but C++ checks access against the type a call is made through,
    // so a call through the base class still reaches it.
    class Private : public Engine::Component {
        void Update() override { g_calls.push_back("Update private"); }
    };
    class Overloaded : public Engine::Component {
    public:
        // The frame calls the version without arguments, which passes 1 on, so one frame leaves
        // one "Update overloaded".
        void Update() override { Update(1); }
        void Update(int times) {
            for (int i = 0; i < times; ++i) g_calls.push_back("Update overloaded");
        }
    };
    GameObject* o = Engine::CreateObject("o");
    o->AddComponent<Private>();
    o->AddComponent<Silent>();
    o->AddComponent<Inherited>();
    o->AddComponent<Recorder>("own");
    o->AddComponent<Overloaded>();
    Take();
    runtime().Step();
    // The Starts come first, then the Updates, both in the order the components were added.
    // Private was added first and leads the Updates, though it records no Start.
    EXPECT_EQ(Take(), (Calls{"Start silent", "Start inherited", "Start own", "Update private",
                             "Update inherited", "Update own", "Update overloaded"}));
    // Whatever switching off and on does to the update order, the same order must come back, and
    // no component may start a second time.
    o->SetActive(false);
    o->SetActive(true);
    Take();
    runtime().Step();
    EXPECT_EQ(Take(), (Calls{"Update private", "Update inherited", "Update own", "Update overloaded"}));
}

TEST_F(LifecycleTest, TransformsFollowTheParent) {
    GameObject* parent = Engine::CreateObject("parent");
    parent->SetPosition({10, 0, 0});
    GameObject* child = Engine::CreateObject("child", parent);
    child->SetLocalPosition({1, 2, 0});
    EXPECT_EQ(child->Position(), (Engine::Vector3{11, 2, 0}));
    parent->SetLocalScale({2, 2, 1});
    // The parent's scale stretches the child's local offset: x = 10 + 2 * 1 = 12 and y = 0 + 2 * 2
    // = 4.
    EXPECT_EQ(child->Position(), (Engine::Vector3{12, 4, 0}));
    // Detaching keeps the place in the world, so the local position has to change from (1, 2) to
    // (12, 4).
    child->SetParent(nullptr);
    EXPECT_EQ(child->Position(), (Engine::Vector3{12, 4, 0}));
    EXPECT_EQ(parent->Find("child"), nullptr);
}

// Three levels, each turned and scaled by the ones above it; every way of asking agrees.
TEST_F(LifecycleTest, NestedTransformsComposeTurnScaleAndDepth) {
    // A quarter turn in radians can't be held exactly in a float, so positions are compared within
    // 1e-4 and not for equality.
    const auto expectNear = [](Engine::Vector3 got, Engine::Vector3 want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    };
    GameObject* top = Engine::CreateObject("top");
    top->SetPosition({10, 0, 1});
    top->SetLocalRotationZ(90);
    top->SetLocalScale({2, 2, 1});
    GameObject* middle = Engine::CreateObject("middle", top);
    middle->SetLocalPosition({1, 0, 2});
    middle->SetLocalRotationZ(90);
    GameObject* bottom = Engine::CreateObject("bottom", middle);
    bottom->SetLocalPosition({1, 0, 3});
    // Top scales the local (1, 0) to (2, 0), turns it by 90 degrees to (0, 2) and adds its own
    // (10, 0). Depth is 1 + 2 = 3.
    expectNear(middle->Position(), {10, 2, 3});
    // Middle turns (1, 0) to (0, 1) and adds its own (1, 0), giving (1, 1); top scales that to (2,
    // 2), turns it to (-2, 2) and adds (10, 0). Depth is 1 + 2 + 3 = 6.
    expectNear(bottom->Position(), {8, 2, 6});
    EXPECT_FLOAT_EQ(bottom->RotationZ(), 180);
    EXPECT_EQ(bottom->LossyScale(), (Engine::Vector3{2, 2, 1}));
    // Bottom's local position is (1, 0), so this point must land where bottom says it is. The
    // result has no depth, so 6 is filled in by hand.
    const Engine::Vector2 viaParent = middle->TransformPoint({1, 0});
    expectNear({viaParent.x, viaParent.y, 6}, bottom->Position());
    bottom->SetPosition({3, 7, 1});
    expectNear(bottom->Position(), {3, 7, 1});
    // Setting a world position undoes the parents' chain. From middle at (10, 2) to (3, 7) is (-7,
    // 5); turned back by 180 degrees that is (7, -5), and divided by the scale of 2 it is (3.5,
    // -2.5). Depth is 1 - 3 = -2.
    expectNear(bottom->LocalPosition(), {3.5f, -2.5f, -2});
}

// The one-walk world space must give the very bits the accessors give apart, at every depth: turned
// levels, upright ones under turned ones, mirrored and fractional scales.
TEST_F(LifecycleTest, WorldSpaceGivesTheSeparateAccessorsBitForBit) {
    struct Level {
        Engine::Vector3 position;
        float rotation;
        Engine::Vector3 scale;
    };
    // Each row becomes the child of the row before it, so the last one sits under four parents.
    const Level levels[] = {
        {{3.7f, -1.3f, 0.5f}, 37.5f, {1.5f, -0.75f, 2}}, {{-0.6f, 2.25f, -1}, -121.3f, {-0.3f, 2.2f, -1}},
        {{1.1f, 0.9f, 0.25f}, 0, {0.6f, 0.6f, 1}},       {{0.45f, -3.3f, 2}, -0.0f, {-1, 1, 0.5f}},
        {{-2.05f, 0.35f, 0}, 13.7f, {0.35f, -1.9f, 1}},
    };
    // Unlike ==, comparing raw bits tells -0 from 0, so even a lost sign of zero is caught.
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    GameObject* parent = nullptr;
    for (const Level& level : levels) {
        GameObject* o = Engine::CreateObject("level", parent);
        o->SetLocalPosition(level.position);
        o->SetLocalRotationZ(level.rotation);
        o->SetLocalScale(level.scale);
        SCOPED_TRACE(testing::Message() << "depth of rotation " << level.rotation);
        const GameObject::WorldSpace space = o->World();
        const Engine::Vector3 scale = o->LossyScale();
        EXPECT_EQ(bits(space.rotationZ), bits(o->RotationZ()));
        EXPECT_EQ(bits(space.scale.x), bits(scale.x));
        EXPECT_EQ(bits(space.scale.y), bits(scale.y));
        EXPECT_EQ(bits(space.scale.z), bits(scale.z));
        // A child's position is its parent's space applied to its local one.
        const Engine::Vector2 placed = parent ? parent->TransformPoint({level.position.x, level.position.y})
                                              : Engine::Vector2{level.position.x, level.position.y};
        // Depth is only summed, never scaled: the first level's z scale of 2 leaves its child at
        // 0.5 + (-1) = -0.5.
        const float z = parent ? parent->Position().z + level.position.z : level.position.z;
        EXPECT_EQ(bits(space.position.x), bits(placed.x));
        EXPECT_EQ(bits(space.position.y), bits(placed.y));
        EXPECT_EQ(bits(space.position.z), bits(z));
        const Engine::Vector3 position = o->Position();
        EXPECT_EQ(bits(position.x), bits(space.position.x));
        EXPECT_EQ(bits(position.y), bits(space.position.y));
        parent = o;
    }
}

// What is gathered about which objects are active holds while the hierarchy version stands: every
// edit that can switch an object on or off moves it, and a mere move does not.
TEST_F(LifecycleTest, HierarchyVersionMovesWithEveryEditThatCanChangeWhatIsActive) {
    struct Case {
        const char* name;
        std::function<void(GameObject& parent, GameObject& child)> edit;
        bool moves;
    };
    const Case cases[] = {
        {"switched off", [](GameObject&, GameObject& child) { child.SetActive(false); }, true},
        {"parent switched off", [](GameObject& parent, GameObject&) { parent.SetActive(false); }, true},
        {"switched on again",
         [](GameObject&, GameObject& child) {
             // Ends in the state it began in, yet must count as a move, since anything gathered
             // while the child was off is wrong once it is on again.
             child.SetActive(false);
             child.SetActive(true);
         },
         true},
        {"already on", [](GameObject&, GameObject& child) { child.SetActive(true); }, false},
        {"moved to the top", [](GameObject&, GameObject& child) { child.SetParent(nullptr); }, true},
        {"destroyed",
         [this](GameObject&, GameObject& child) {
             Engine::Destroy(&child);
             // Destroy is deferred, so a frame has to pass before the version is read.
             runtime().Step();
         },
         true},
        {"moved",
         [](GameObject&, GameObject& child) {
             child.SetPosition({3, 4, 0});
         },
         false},
        {"given a component", [](GameObject&, GameObject& child) { child.AddComponent<Recorder>("extra"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* parent = Engine::CreateObject("parent");
        GameObject* child = Engine::CreateObject("child", parent);
        const std::uint64_t before = child->HierarchyVersion();
        c.edit(*parent, *child);
        // Asked of the parent because in the destroyed case the child no longer exists. The
        // earlier number came from the child, so the cases that expect no move pass only if both
        // objects report the same version.
        EXPECT_EQ(parent->HierarchyVersion() != before, c.moves);
    }
}

}  // namespace
