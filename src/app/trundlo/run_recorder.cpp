#include "trundlo/run_recorder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "flow/seams.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "runtime/files/private_files.h"
#include "runtime/ui/ui_system.h"
#include "screens/settings_popup.h"
#include "world/util.h"

namespace Calvora::App {

using Trundlo::Replay::Event;
using Trundlo::Replay::EventKind;

namespace {
// What the simulation reads; the catalog, the wallet settings and the fonts do not change a run.
constexpr const char* kSimulationFiles[] = {"game.json", "player.json", "world.json"};
// Room for a long run's events, so recording allocates nothing while it is played.
constexpr std::size_t kReservedEvents = 8192;
// Off the view: a release there ends a press and clicks nothing.
constexpr float kNowhere = -1;

// The settings, opened from the pause panel, are the one popup of the game scene's own: the replay
// opens it too.
bool OpenedByTheGame(const Engine::GameObject& element) {
    const Engine::GameObject* popup = &element;
    while (popup->Parent() && popup->Parent()->Parent()) popup = popup->Parent();
    return popup->Parent() && popup->Parent()->Name() == "Popups" &&
           popup->Name().rfind(Calvora::Trundlo::kSettingsPopup, 0) == 0;
}

EventKind KindOf(Engine::Input::Kind kind) {
    switch (kind) {
        case Engine::Input::Kind::PointerDown:
            return EventKind::PointerDown;
        case Engine::Input::Kind::PointerUp:
            return EventKind::PointerUp;
        case Engine::Input::Kind::PointerMove:
            return EventKind::PointerMove;
        case Engine::Input::Kind::KeyDown:
            return EventKind::KeyDown;
        case Engine::Input::Kind::KeyUp:
            return EventKind::KeyUp;
    }
    return EventKind::PointerMove;
}
}  // namespace

std::vector<Trundlo::Replay::DataVersion> CurrentDataVersions() {
    std::vector<Trundlo::Replay::DataVersion> versions;
    for (const char* file : kSimulationFiles) {
        std::ifstream in(Engine::Assets::Path(file), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        versions.push_back({file, Trundlo::Replay::HashBytes(bytes)});
    }
    return versions;
}

// The window's focus and the application's pause reach components, not the input queue; this one
// passes them on. It lives across loads, as the recorder does.
class RunRecorder::FocusWatch final : public Engine::Component {
public:
    RunRecorder* recorder = nullptr;
    void OnApplicationFocus(bool focused) override { Note(EventKind::Focus, focused); }
    void OnApplicationPause(bool paused) override { Note(EventKind::AppPause, paused); }

private:
    void Note(EventKind kind, bool on) {
        if (!recorder || !recorder->recording_) return;
        Event e;
        // Between frames: it reaches the game before the next one.
        e.frame = recorder->RelativeFrame(Engine::Time::FrameCount() + 1);
        e.kind = kind;
        e.value = on ? 1 : 0;
        recorder->Add(e);
    }
};

RunRecorder::RunRecorder(Engine::Runtime& runtime, std::uint32_t seed, bool fromMenu)
    : runtime_(runtime), nextSeed_(seed), fromMenu_(fromMenu), data_(CurrentDataVersions()) {
    // First, so it sees each frame's input before the UI has acted on any of it.
    runtime_.AddSystemFirst(this);
    focusWatch_ = Engine::CreateObject("RunRecorder");
    focusWatch_->DontDestroyOnLoad();
    focusWatch_->AddComponent<FocusWatch>()->recorder = this;
    seam_.emplace(*this);
}

RunRecorder::~RunRecorder() {
    seam_.reset();
    if (auto* watch = focusWatch_->GetComponent<FocusWatch>()) watch->recorder = nullptr;
    runtime_.RemoveSystem(this);
}

std::int64_t RunRecorder::RelativeFrame(std::int64_t engineFrame) const {
    return recording_ ? engineFrame - recording_->originFrame : 0;
}

void RunRecorder::Add(Event event) {
    if (!recording_) return;
    std::vector<Event>& events = recording_->events;
    // Kept in frame order; an answer noticed a frame late goes before what that next frame brought.
    auto at = std::upper_bound(events.begin(), events.end(), event.frame,
                               [](std::int64_t frame, const Event& e) { return frame < e.frame; });
    events.insert(at, event);
}

void RunRecorder::OnSceneUnloaded() {
    // Every fresh run starts its random sources from its own seed; a continued run goes on with them.
    if (Trundlo::ContinuedRunSeam::Current().IsContinuedGame()) return;
    Trundlo::Util::Seed(nextSeed_);
    Engine::Random::InitState(nextSeed_);
    seeded_ = nextSeed_;
}

void RunRecorder::OnInput() {
    const std::int64_t frame = Engine::Time::FrameCount();
    if (const int loads = Engine::SceneManager::LoadCount(); loads != loadsSeen_) {
        loadsSeen_ = loads;
        // The load happened at the end of the frame before this one.
        const bool game = Engine::SceneManager::ActiveSceneName() == "Game";
        if (game && recording_ && Trundlo::ContinuedRunSeam::Current().IsContinuedGame()) {
            Event e;
            e.frame = RelativeFrame(frame - 1);
            e.kind = EventKind::Continue;
            e.continueKind = std::exchange(continueKind_, Trundlo::Replay::ContinueKind::Zinnets);
            Add(e);
        } else if (game) {
            Trundlo::Replay::Recording fresh;
            fresh.seed = seeded_;
            fresh.data = data_;
            const Engine::Vector2 view = Engine::UI::ViewSize();
            viewWidth_ = static_cast<int>(std::lround(view.x));
            viewHeight_ = static_cast<int>(std::lround(view.y));
            fresh.viewWidth = viewWidth_;
            fresh.viewHeight = viewHeight_;
            fresh.fromMenu = fromMenu_;
            fresh.originFrame = frame - 1;
            fresh.events.reserve(kReservedEvents);
            recording_ = std::move(fresh);
            ++nextSeed_;
            ++freshRuns_;
        } else if (recording_ &&
                   (recording_->events.empty() || recording_->events.back().kind != EventKind::Home)) {
            Event e;
            e.frame = RelativeFrame(frame - 1);
            e.kind = EventKind::Home;
            Add(e);
        }
    }
    // After home the run is over; what the main menu hears is not part of it.
    if (!recording_ || (!recording_->events.empty() && recording_->events.back().kind == EventKind::Home))
        return;
    // The view's size matters only to where pointers land: it is looked at when input comes.
    if (Engine::Input::Events().empty()) return;
    const std::int64_t relative = RelativeFrame(frame);
    const Engine::Vector2 view = Engine::UI::ViewSize();
    const int width = static_cast<int>(std::lround(view.x)), height = static_cast<int>(std::lround(view.y));
    if (width != viewWidth_ || height != viewHeight_) {
        viewWidth_ = width;
        viewHeight_ = height;
        Event e;
        e.frame = relative;
        e.kind = EventKind::View;
        e.value = width;
        e.height = height;
        Add(e);
    }
    for (const Engine::Input::InputEvent& input : Engine::Input::Events()) {
        Event e;
        e.frame = relative;
        e.kind = KindOf(input.kind);
        e.x = input.position.x;
        e.y = input.position.y;
        e.pointerId = input.pointerId;
        e.key = input.key;
        if (ReachesTheGame(e)) Add(e);
    }
}

bool RunRecorder::ReachesTheGame(Event& e) {
    // What lives across loads (the main menu's popups, a notification, an ad) is not there when the
    // run is played again: a press that one of them took never reached the game, and a release over
    // one of them clicks nothing in the game.
    if (e.kind != EventKind::PointerDown && e.kind != EventKind::PointerUp) return true;
    Engine::UI::UISystem* ui = Engine::UI::UISystem::Find();
    const Engine::UI::UISystem::Hit hit = ui ? ui->HitTest({e.x, e.y}) : Engine::UI::UISystem::Hit{};
    const bool overlay = hit.handler && hit.handler->KeptAcrossLoads() && !OpenedByTheGame(*hit.handler);
    const auto taken = std::find(pressesTaken_.begin(), pressesTaken_.end(), e.pointerId);
    if (e.kind == EventKind::PointerDown) {
        if (taken != pressesTaken_.end()) pressesTaken_.erase(taken);
        if (!overlay) return true;
        pressesTaken_.push_back(e.pointerId);
        return false;
    }
    if (taken != pressesTaken_.end()) {
        pressesTaken_.erase(taken);
        return false;
    }
    if (overlay) e.x = e.y = kNowhere;
    return true;
}

Trundlo::Replay::Recording RunRecorder::Current(std::optional<std::int64_t> endFrame) const {
    if (!recording_) return {};
    Trundlo::Replay::Recording r = *recording_;
    r.endFrame = endFrame ? *endFrame : RelativeFrame(Engine::Time::FrameCount());
    std::erase_if(r.events, [&](const Event& e) { return e.frame > r.endFrame; });
    r.answers = answers_;
    return r;
}

std::string RunRecorder::EncodedReplay() {
    if (!recording_ || recording_->events.size() > Trundlo::Replay::kMaxEvents) return {};
    return Trundlo::Replay::Encode(Current());
}

bool SaveRecording(const std::filesystem::path& file, const RunRecorder& recorder,
                   std::optional<std::int64_t> endFrame) {
    if (file.empty()) return true;
    const Engine::Status saved = recorder.Save(file.string(), endFrame);
    if (saved) return true;
    std::cerr << "trundlo: cannot write the replay " << file.string() << ": " << saved.error() << "\n";
    return false;
}

Engine::Status RunRecorder::Save(const std::string& path, std::optional<std::int64_t> endFrame) const {
    if (!recording_) return Engine::Fail("no run was played");
    if (recording_->events.size() > Trundlo::Replay::kMaxEvents)
        return Engine::Fail("the run is too long to keep");
    return Engine::PrivateFiles::Write(path, Trundlo::Replay::Encode(Current(endFrame)));
}

}  // namespace Calvora::App
