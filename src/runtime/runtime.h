#pragma once
// The engine: owns every scene object, runs the frame loop in its fixed order and keeps time.
//
// Frame order: (1) input, (2) physics, (3) Start of new components, (4) Update, (5) routines waiting
// a frame, seconds, a condition or a request, (6) tweens, (7) drawing, (8) end-of-frame waits and
// deferred destroys, (9) a requested scene load.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace Engine {

class Camera;
class Preferences;

struct RuntimeConfig {
    // Where the preference file lives; empty keeps preferences in memory only.
    std::filesystem::path dataDir;
    std::uint32_t seed = 1;
    bool editor = false;
    std::string identifier = "com.calvora.trundlo";
    Http::Settings http;
};

// A subsystem that takes part in the frame at its stage (physics, tweens, drawing, UI input).
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    // Called when a scene load begins, while the old scene's objects are still there.
    virtual void OnSceneUnloading() {}
    // Called after the objects of the old scene are gone, before the new one is built.
    virtual void OnSceneUnloaded() {}

private:
    friend class Runtime;
    enum Stage : std::uint8_t { kInput = 1, kPhysics = 2, kTweens = 4, kDraw = 8 };
    // The frame's stages, run by the runtime alone. A stage's default does nothing but note that
    // the system has no part in it, and the runtime stops calling it there; being private, no
    // override can call one and be left out by mistake.
    virtual void OnInput() { Rest(kInput); }
    virtual void OnPhysics(float /*deltaTime*/) { Rest(kPhysics); }
    virtual void OnTweens() { Rest(kTweens); }
    virtual void OnDraw() { Rest(kDraw); }
    void Rest(Stage stage) {
        resting_ |= stage;
        ++restsNoted_;
    }
    std::uint8_t resting_ = 0;
    static inline std::uint64_t restsNoted_ = 0;
};

class Runtime {
public:
    explicit Runtime(RuntimeConfig config = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The live runtime; there is at most one at a time.
    static Runtime* Current();

    void Step();
    void StepFrames(int frames);
    // Steps until the condition holds (checked after each frame); false if maxFrames ran out first.
    bool StepUntil(const std::function<bool()>& condition, int maxFrames);
    // Builds a scene at once (start-up); later loads go through SceneManager::LoadScene.
    void LoadSceneNow(const std::string& name);

    void AddSystem(FrameSystem* system);
    // Before every system there is: it sees each stage of a frame first (the input as it arrives).
    void AddSystemFirst(FrameSystem* system);
    void RemoveSystem(FrameSystem* system);
    // A system the runtime owns (physics): made on first request, ended after the last object.
    // Asked for by its exact type, which is matched by a tag's address: this is asked every frame.
    template <class T>
    T& OwnedSystem() {
        for (const OwnedEntry& e : ownedSystems_)
            if (e.type == &kSystemTag<T>) return static_cast<T&>(*e.system);
        auto made = std::make_unique<T>(*this);
        T& ref = *made;
        ownedSystems_.push_back({&kSystemTag<T>, std::move(made)});
        AddSystem(&ref);
        return ref;
    }

    void SetApplicationPause(bool paused);
    void SetApplicationFocus(bool focused);

    const RuntimeConfig& Config() const { return config_; }
    Preferences& Prefs() { return *prefs_; }
    Http::Client& HttpClient() { return *http_; }
    std::size_t ObjectCount() const { return objects_.size(); }
    std::size_t RoutineCount() const;
    const std::vector<GameObject*>& RootObjects() const { return roots_; }
    // What GameObject::ShapeVersion gives, without an object to ask.
    std::uint64_t ShapeEdits() const { return shapeEdits_; }
    // The components that draw (renderers and particle systems), live or not yet destroyed, in
    // creation order: what drawing walks instead of every component.
    const std::vector<Component*>& Drawables() const { return drawables_; }

    // Time, read by the Time facade.
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double gameTime() const { return gameTime_; }
    double unscaledTime() const { return unscaledTime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    std::int64_t frameCount() const { return frameCount_; }
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : 60; }
    bool quitRequested() const { return quitRequested_; }
    void requestQuit() { quitRequested_ = true; }

    // Scenes.
    void RegisterScene(const std::string& name, std::function<void()> build);
    bool IsSceneRegistered(const std::string& name) const { return scenes_.count(name) != 0; }
    void RequestSceneLoad(const std::string& name);
    const std::string& ActiveSceneName() const { return activeScene_; }
    int SceneLoadCount() const { return sceneLoads_; }

    Camera* mainCamera = nullptr;

private:
    friend class GameObject;
    friend class Component;
    friend struct Routine::promise_type;
    friend GameObject* CreateObject(std::string, GameObject*);
    friend GameObject* Instantiate(const Prefab&, Vector3, GameObject*);
    friend void Destroy(GameObject*);
    friend GameObject* FindObject(std::string_view);
    friend void detail::ForEachLiveComponent(const std::function<bool(Component*)>&);

    // Objects and lifecycle.
    GameObject* NewObject(std::string name, GameObject* parent);
    void ComponentAttached(GameObject& object, Component& component);
    void ActivationChanged(GameObject& object, bool nowActive);
    void ComponentEnabledChanged(Component& component);
    void Activate(GameObject& root);
    void WakeAndEnable(const std::vector<GameObject*>& activeObjects, std::vector<Component*>& list);
    void Deactivate(GameObject& root);
    void CallEnable(Component& c);
    void QueueStart(Component& c);
    void CallDisable(Component& c);
    void DestroyNow(GameObject& root);
    void DestroyTrees(std::span<GameObject* const> roots);
    void AddToUpdate(Component& c);
    void RemoveFromUpdate(Component& c);
    void RunUpdates();
    void FlushDestroyed();
    void CollectTree(GameObject& root, std::vector<GameObject*>& out);
    void CollectActiveTree(GameObject& root, std::vector<GameObject*>& out);
    // Reusable buffers for walking a tree that is being switched on or off, so pooled objects
    // coming and going cost no allocation.
    using ScratchLevel = std::pair<std::vector<GameObject*>, std::vector<Component*>>;
    struct ScratchLease {
        explicit ScratchLease(Runtime& rt);
        ScratchLease(Runtime& rt, ScratchLevel& level);
        ~ScratchLease();
        static ScratchLevel& Level(Runtime& rt);
        Runtime& runtime;
        std::vector<GameObject*>& tree;
        std::vector<Component*>& components;
    };
    void BeginBuild() { ++building_; }
    void EndBuild(GameObject* root);

    // Routines.
    RoutineId StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutinesOf(Component& owner);
    bool IsRoutineRunning(RoutineId id) const;
    void Resume(Routine::Handle h);
    void RunRoutines(bool endOfFrame);
    void CompactRoutines();
    bool Ready(const Routine::promise_type& p, bool endOfFrame) const;

    void LoadPendingScene();
    // Calls one stage of every system that takes part in it, in the systems' order.
    template <class Call>
    void RunStage(FrameSystem::Stage stage, Call call);
    void Restage();

    RuntimeConfig config_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<Http::Client> http_;
    std::vector<FrameSystem*> systems_;
    // Bumped whenever a system comes or goes.
    std::uint64_t systemsVersion_ = 0;
    // Per stage, the systems not known to rest in it, each with its place in systems_; made again
    // when a system comes, goes or is found to rest.
    struct Staged {
        FrameSystem* system;
        std::size_t index;
    };
    std::vector<Staged> staged_[4];
    std::uint64_t stagedVersion_ = ~std::uint64_t{0};
    std::uint64_t stagedRests_ = 0;
    template <class T>
    static constexpr char kSystemTag = 0;
    struct OwnedEntry {
        const char* type;
        std::unique_ptr<FrameSystem> system;
    };
    std::vector<OwnedEntry> ownedSystems_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> components_;  // creation order; null once destroyed
    std::vector<Component*> drawables_;   // creation order
    std::vector<Component*> startQueue_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<GameObject*> built_;
    // Each level in place of its own, so a level's buffers stay put while deeper ones are added.
    std::vector<std::unique_ptr<ScratchLevel>> scratch_;
    int scratchDepth_ = 0;
    int building_ = 0;
    // Counts every change of an object's own active flag, parent or destroyed mark, so that a walk
    // over objects it found active can tell that none of its callbacks has changed that.
    std::uint64_t hierarchyEdits_ = 0;
    // Counts every object made, destroyed or moved to another parent and every component attached.
    std::uint64_t shapeEdits_ = 0;
    struct UpdateSlot {
        std::uint64_t seq;
        Component* component;  // null while Update runs, for one removed meanwhile
        void (*update)(Component&);
    };
    std::vector<UpdateSlot> updateList_;
    std::vector<Component*> updateAdds_;
    static constexpr std::size_t kUpdateAddsAhead = 64;
    bool updating_ = false;
    bool updateDirty_ = false;
    std::uint64_t nextComponentSeq_ = 1;

    std::vector<Routine::Handle> routines_;
    std::vector<Routine::Handle> running_;  // resume stack: a routine may start another
    RoutineId nextRoutineId_ = 1;
    bool routinesDirty_ = false;

    std::unordered_map<std::string, std::function<void()>> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    int sceneLoads_ = 0;

    float timeScale_ = 1;
    int targetFrameRate_ = 60;
    float deltaTime_ = 1.0f / 60;
    float unscaledDeltaTime_ = 1.0f / 60;
    double gameTime_ = 0;
    double unscaledTime_ = 0;
    std::int64_t frameCount_ = 0;
    bool quitRequested_ = false;
    bool stepping_ = false;
};

}  // namespace Engine
