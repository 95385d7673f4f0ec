// The frame loop, scene loading and the engine facades that read the live runtime.
#include "runtime/runtime.h"

#include <bit>
#include <cassert>
#include <iterator>

#include "platform/camera.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "runtime/preferences.h"

namespace Engine {

namespace {
// Set by the constructor and cleared as the destructor's last act, so code run during teardown,
// such as OnDestroy, still finds the runtime.
Runtime* g_current = nullptr;
Runtime& Rt() {
    assert(g_current && "no engine runtime");
    return *g_current;
}
}  // namespace

Runtime::Runtime(RuntimeConfig config) : config_(std::move(config)) {
    assert(!g_current && "one engine runtime at a time");
    g_current = this;
    // The Time facade gets the address of the member, not a copy, so what Step writes is visible
    // there at once. The destructor must null it, or it would point into a dead runtime.
    Time::detail::liveDeltaTime = &deltaTime_;
    prefs_ = std::make_unique<Preferences>(config_.dataDir);
    http_ = std::make_unique<Http::Client>(config_.http);
    Http::SetDefaultClient(http_.get());
    Random::InitState(config_.seed);
    // Components switched on during the update walk wait here: room for a busy frame's worth, so
    // a new peak in play does not allocate.
    updateAdds_.reserve(kUpdateAddsAhead);
}

Runtime::~Runtime() {
    while (!roots_.empty()) {
        const std::vector<GameObject*> roots = roots_;  // OnDestroy may make objects; they go too
        DestroyTrees(roots);
    }
    FlushDestroyed();
    // Unregistered before ownedSystems_ frees them, so systems_ never holds a pointer to a
    // destroyed system.
    for (auto& e : ownedSystems_) RemoveSystem(e.system.get());
    ownedSystems_.clear();
    for (auto& h : routines_)
        if (h) h.destroy();
    routines_.clear();
    Http::SetDefaultClient(nullptr);
    http_.reset();
    Time::detail::liveDeltaTime = nullptr;
    g_current = nullptr;
}

Runtime* Runtime::Current() {
    return g_current;
}

void Runtime::AddSystem(FrameSystem* system) {
    systems_.push_back(system);
    ++systemsVersion_;
}
void Runtime::AddSystemFirst(FrameSystem* system) {
    systems_.insert(systems_.begin(), system);
    ++systemsVersion_;
}
void Runtime::RemoveSystem(FrameSystem* system) {
    std::erase(systems_, system);
    ++systemsVersion_;
}

// Rebuilds the four per-stage lists. Slot s must match the stage's bit position, because RunStage
// finds its list by counting trailing zeros: kTweens is 4, which gives slot 2. The order of
// kStages therefore has to follow the enum.
void Runtime::Restage() {
    constexpr FrameSystem::Stage kStages[] = {FrameSystem::kInput, FrameSystem::kPhysics,
                                              FrameSystem::kTweens, FrameSystem::kDraw};
    for (std::size_t s = 0; s < std::size(kStages); ++s) {
        staged_[s].clear();
        for (std::size_t i = 0; i < systems_.size(); ++i)
            if (!(systems_[i]->resting_ & kStages[s])) staged_[s].push_back({systems_[i], i});
    }
    stagedVersion_ = systemsVersion_;
    stagedRests_ = FrameSystem::restsNoted_;
}

template <class Call>
void Runtime::RunStage(FrameSystem::Stage stage, Call call) {
    // A system that rests during the walk only bumps restsNoted_. The lists are remade here, at
    // the next stage, so the one being walked keeps its entries.
    if (stagedVersion_ != systemsVersion_ || stagedRests_ != FrameSystem::restsNoted_) Restage();
    const std::uint64_t version = systemsVersion_;
    const std::vector<Staged>& staged = staged_[std::countr_zero(static_cast<unsigned>(stage))];
    for (const Staged& entry : staged) {
        call(*entry.system);
        if (systemsVersion_ == version) continue;
        // A system came or went meanwhile: go on as a walk by place over all of them would.
        for (std::size_t i = entry.index + 1; i < systems_.size(); ++i) call(*systems_[i]);
        return;
    }
}

void Runtime::Step() {
    stepping_ = true;
    ++frameCount_;
    // The step comes from the target rate, not from a clock: at 60 frames and a time scale of 0.5,
    // unscaled delta is 1/60 and delta is 1/120. At scale 0 game time stands still while unscaled
    // time goes on.
    unscaledDeltaTime_ = 1.0f / static_cast<float>(targetFrameRate_);
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    gameTime_ += deltaTime_;
    unscaledTime_ += unscaledDeltaTime_;

    RunStage(FrameSystem::kInput, [](FrameSystem& s) { s.OnInput(); });
    RunStage(FrameSystem::kPhysics, [this](FrameSystem& s) { s.OnPhysics(deltaTime_); });

    // Walked by index with the size read anew each time, because a Start may append to the queue;
    // what it appends is started in this same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i];
        if (!c) continue;
        c->startQueued_ = false;
        startQueue_[i] = nullptr;
        // A component disabled since it was queued is passed over with started_ still false, so it
        // can be queued again later.
        if (c->enabledCalled_ && !c->started_) {
            c->started_ = true;
            // Before Start, which may disable it again.
            if (c->update_) AddToUpdate(*c);
            c->Start();
        }
    }
    startQueue_.clear();

    RunUpdates();

    // Polled ahead of the routines, so one waiting on a request can go on in the frame its reply
    // is handled.
    http_->Poll();
    RunRoutines(false);
    RunStage(FrameSystem::kTweens, [](FrameSystem& s) { s.OnTweens(); });
    RunStage(FrameSystem::kDraw, [](FrameSystem& s) { s.OnDraw(); });
    RunRoutines(true);
    FlushDestroyed();
    LoadPendingScene();
    stepping_ = false;
}

void Runtime::StepFrames(int frames) {
    for (int i = 0; i < frames; ++i) Step();
}

// The condition is first tested after one step, so a maxFrames of 0 returns false without asking
// it.
bool Runtime::StepUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        Step();
        if (condition()) return true;
    }
    return false;
}

void Runtime::RegisterScene(const std::string& name, std::function<void()> build) {
    scenes_[name] = std::move(build);
}

// Only notes the name; Step does the load at its end. A later valid request in the same frame
// replaces an earlier one, while an unregistered name leaves the earlier one standing.
void Runtime::RequestSceneLoad(const std::string& name) {
    if (!IsSceneRegistered(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded: it is not registered");
        return;
    }
    pendingScene_ = name;
}

void Runtime::LoadSceneNow(const std::string& name) {
    pendingScene_ = name;
    LoadPendingScene();
}

void Runtime::LoadPendingScene() {
    if (pendingScene_.empty()) return;
    // Emptied before any callback runs, so a load requested by the teardown or by the builder is
    // kept for the next call instead of being wiped.
    const std::string name = std::exchange(pendingScene_, {});
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded: it is not registered");
        return;
    }
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneUnloading();
    // Gathered into a separate list because destroying trees changes roots_. Every leaving tree is
    // switched off before the first is destroyed.
    std::vector<GameObject*> leaving;
    for (GameObject* root : roots_)
        if (!root->keepAcrossLoads_) leaving.push_back(root);
    for (GameObject* root : leaving) root->runtime_.Deactivate(*root);
    DestroyTrees(leaving);
    FlushDestroyed();
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneUnloaded();
    activeScene_ = name;
    BeginBuild();
    it->second();
    EndBuild(nullptr);
    // Raised after the build, so a builder sees the new active scene name but still the old load
    // count.
    ++sceneLoads_;
}

void Runtime::SetApplicationPause(bool paused) {
    // The count is fixed up front, so components added by a callback are not told of this change.
    // Slots are read by index because such an addition may move the vector's storage.
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; c && c->awoken_) c->OnApplicationPause(paused);
}

void Runtime::SetApplicationFocus(bool focused) {
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (Component* c = components_[i]; c && c->awoken_) c->OnApplicationFocus(focused);
}

// The first camera to wake stays the main one. When it is destroyed, no other camera already awake
// takes its place; the next to wake does.
void Camera::Awake() {
    if (!Rt().mainCamera) Rt().mainCamera = this;
}
void Camera::OnDestroy() {
    if (Rt().mainCamera == this) Rt().mainCamera = nullptr;
}
Camera* Camera::Main() {
    return g_current ? g_current->mainCamera : nullptr;
}

namespace Time {
float UnscaledDeltaTime() {
    return Rt().unscaledDeltaTime();
}
double GameTime() {
    return Rt().gameTime();
}
double UnscaledTime() {
    return Rt().unscaledTime();
}
float TimeScale() {
    return Rt().timeScale();
}
// A negative scale is stored as 0. Delta time follows at the next Step.
void SetTimeScale(float scale) {
    Rt().setTimeScale(scale);
}
std::int64_t FrameCount() {
    return Rt().frameCount();
}
}  // namespace Time

namespace Application {
int TargetFrameRate() {
    return Rt().targetFrameRate();
}
// Zero or a negative rate falls back to 60. The rate also sets the length of each step: 30 makes
// the next unscaled delta 1/30.
void SetTargetFrameRate(int fps) {
    Rt().setTargetFrameRate(fps);
}
bool IsPlaying() {
    return g_current != nullptr;
}
bool IsEditor() {
    return g_current && g_current->Config().editor;
}
const char* Identifier() {
    return Rt().Config().identifier.c_str();
}
void Quit() {
    Rt().requestQuit();
}
bool QuitRequested() {
    return g_current && g_current->quitRequested();
}
}  // namespace Application

namespace SceneManager {
void Register(const std::string& name, Builder build) {
    Rt().RegisterScene(name, std::move(build));
}
bool IsRegistered(const std::string& name) {
    return Rt().IsSceneRegistered(name);
}
void LoadScene(const std::string& name) {
    Rt().RequestSceneLoad(name);
}
// The reference is to the runtime's own string, so its text changes with the next load; copy it to
// compare across loads.
const std::string& ActiveSceneName() {
    return Rt().ActiveSceneName();
}
int LoadCount() {
    return Rt().SceneLoadCount();
}
}  // namespace SceneManager

}  // namespace Engine
