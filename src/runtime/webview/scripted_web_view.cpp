/*
 * Stands in for a real web view backend by writing down what each view is told to do. Creating a
 * driver appends a record to a shared state, and the driver keeps a weak reference to that state
 * plus the record's index. Driver calls then flow into the record, where a test reads them. In the
 * other direction, the test plays the page, the user or the screen by calling into the WebView
 * itself. Records are not removed while the state lives, so an index keeps naming the same view.
 */
#include "runtime/webview/scripted_web_view.h"

#include <sstream>
#include <stdexcept>

namespace Engine::Web {

// Shared with the drivers, which may outlive the backend (views live in the scene).
struct ScriptedWebViews::State {
    int width = 0;
    int height = 0;
    std::vector<View> views;
};

namespace {

const char* EdgeName(Edge edge) {
    switch (edge) {
        case Edge::None:
            return "none";
        case Edge::Top:
            return "top";
        case Edge::Left:
            return "left";
        case Edge::Bottom:
            return "bottom";
        case Edge::Right:
            return "right";
    }
    // Reached only by a value outside the enumerators handled above.
    return "?";
}

// Animation("hide", true, Edge::Left, 0.25f) gives "hide fade=1 edge=left 0.25"; tests compare
// this text, so its format matters.
std::string Animation(const char* verb, bool fade, Edge edge, float duration) {
    std::ostringstream out;
    out << verb << " fade=" << (fade ? 1 : 0) << " edge=" << EdgeName(edge) << " " << duration;
    return out.str();
}

class ScriptedDriver final : public Driver {
public:
    ScriptedDriver(std::weak_ptr<ScriptedWebViews::State> state, std::size_t index)
        : state_(std::move(state)), index_(index) {}
    ~ScriptedDriver() override {
        if (auto* v = Entry()) v->destroyed = true;
    }

    void Load(const std::string& url) override {
        if (auto* v = Entry()) v->loads.push_back(url);
    }
    void ApplyFrame(const Frame& frame) override {
        if (auto* v = Entry()) {
            v->frame = frame;
            v->calls.push_back("frame " + std::to_string(frame.x) + " " + std::to_string(frame.y) + " " +
                               std::to_string(frame.width) + " " + std::to_string(frame.height));
        }
    }
    void Show(bool fade, Edge edge, float duration) override {
        if (auto* v = Entry()) {
            v->showing = true;
            v->calls.push_back(Animation("show", fade, edge, duration));
        }
    }
    void Hide(bool fade, Edge edge, float duration) override {
        if (auto* v = Entry()) {
            v->showing = false;
            v->calls.push_back(Animation("hide", fade, edge, duration));
        }
    }

private:
    // Looks the record up afresh on each call, because push_back may move the vector's elements.
    // Returns null once the backend has gone, which turns late driver calls into no-ops.
    ScriptedWebViews::View* Entry() const {
        auto state = state_.lock();
        return state && index_ < state->views.size() ? &state->views[index_] : nullptr;
    }
    std::weak_ptr<ScriptedWebViews::State> state_;
    std::size_t index_;
};

}  // namespace

ScriptedWebViews::ScriptedWebViews(int screenWidth, int screenHeight) : state_(std::make_shared<State>()) {
    state_->width = screenWidth;
    state_->height = screenHeight;
    SetBackend(this);
}

ScriptedWebViews::~ScriptedWebViews() {
    // Another backend may have been installed since; only this one's own registration is cleared.
    if (CurrentBackend() == this) SetBackend(nullptr);
}

std::size_t ScriptedWebViews::Count() const {
    return state_->views.size();
}

const ScriptedWebViews::View& ScriptedWebViews::At(std::size_t index) const {
    if (index >= state_->views.size())
        throw std::out_of_range("no scripted web view " + std::to_string(index));
    return state_->views[index];
}

std::vector<std::string> ScriptedWebViews::Loads() const {
    std::vector<std::string> all;
    // Grouped by view, not by time: if view 0 loads A, view 1 loads B and view 0 then loads C, the
    // result is A, C, B.
    for (const View& v : state_->views) all.insert(all.end(), v.loads.begin(), v.loads.end());
    return all;
}

bool ScriptedWebViews::StartLoading(std::size_t index, const std::string& url) {
    if (index >= state_->views.size()) return false;
    WebView* view = state_->views[index].view.Get();
    if (!view) return false;
    // Goes through the view's own notification, so its handlers run; the address is not added to
    // `loads`, which holds only what the client asked for.
    view->NotifyPageStarted(url);
    return true;
}

bool ScriptedWebViews::UserCloses(std::size_t index) {
    if (index >= state_->views.size()) return false;
    WebView* view = state_->views[index].view.Get();
    return view && view->RequestClose();
}

void ScriptedWebViews::Rotate(int width, int height, Orientation orientation) {
    // The size changes before anyone is notified, so a handler that asks for the screen size gets
    // the new one.
    state_->width = width;
    state_->height = height;
    // Copy the live views first: a handler may open another view.
    std::vector<Ref<WebView>> live;
    for (const View& v : state_->views) live.push_back(v.view);
    for (const Ref<WebView>& ref : live)
        if (WebView* view = ref.Get()) view->NotifyOrientationChanged(orientation);
}

std::unique_ptr<Driver> ScriptedWebViews::CreateDriver(WebView& view) {
    state_->views.push_back(View{Ref<WebView>(&view), {}, {}, {}, false, false});
    // The index is that of the record just pushed, so the push has to come first.
    return std::make_unique<ScriptedDriver>(state_, state_->views.size() - 1);
}

int ScriptedWebViews::ScreenWidth() const {
    return state_->width;
}
int ScriptedWebViews::ScreenHeight() const {
    return state_->height;
}

}  // namespace Engine::Web
