#pragma once
// A web view backend for tests: loads nothing, records what the client asks of each view, and lets
// the test play the page (report an address it starts to load) and the user (close the view, turn
// the screen).
//
//   Engine::Web::ScriptedWebViews views;      // installed as the backend while it lives
//   ... the code under test opens a page ...
//   views.At(0).loads                         // {"https://wallet/oauth/authorize?..."}
//   views.StartLoading(0, "com.calvora.trundlo://?code=C");
//   views.UserCloses(0);
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/webview.h"

namespace Engine::Web {

class ScriptedWebViews final : public Backend {
public:
    struct View {
        Ref<WebView> view;
        std::vector<std::string> loads;
        // What the client asked, in order: "frame 0 0 1280 720", "show fade=0 edge=bottom 0.4",
        // "hide fade=0 edge=none 0.4".
        std::vector<std::string> calls;
        Frame frame;
        bool showing = false;
        bool destroyed = false;
    };

    explicit ScriptedWebViews(int screenWidth = 1280, int screenHeight = 720);
    ~ScriptedWebViews() override;
    ScriptedWebViews(const ScriptedWebViews&) = delete;
    ScriptedWebViews& operator=(const ScriptedWebViews&) = delete;

    std::size_t Count() const;
    // Views in creation order; destroyed ones stay listed.
    const View& At(std::size_t index) const;
    const View& Last() const { return At(Count() - 1); }
    // Every load of every view, in order.
    std::vector<std::string> Loads() const;

    // The page of view `index` starts to load `url` (a link followed, a redirect). False when the
    // view is gone.
    bool StartLoading(std::size_t index, const std::string& url);
    // The user's close gesture; returns whether the view let itself be closed.
    bool UserCloses(std::size_t index);
    // The screen turns: new size, then every live view hears the new orientation.
    void Rotate(int width, int height, Orientation orientation);

    std::unique_ptr<Driver> CreateDriver(WebView& view) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace Engine::Web
