#pragma once
// Popups by name and the navigation between screens.
//
// Popups. A template (from data or code) names a popup and lists its images, labels and buttons in
// order. Get(name) makes a fresh popup from it, hidden, over every other UI (a kept-across-loads
// canvas). The caller fills it by index and shows it; it stays until hidden (by the caller, by a
// button marked hidesPopup, by the back key when the template says so, or by its auto-hide delay)
// and is then gone: its handle turns invalid and further calls on it do nothing. A popup that is
// never shown goes when its last handle does. Animations and the auto-hide delay run on unscaled
// time, so popups work while the game is paused.
//
// Navigation. A game event names which screens (UI objects registered under a screen name, or
// carrying a Navigation::Screen) to hide and which to show, and which popups to hide or show.
//
// Data ("popups" and "navigation" objects of a JSON document):
//   "popups": {"YesAndNo": {"size": [1000, 560], "sprite": "Panel", "color": "#ffffffff",
//       "modal": true, "backdrop": "#00000099", "hideOnBack": true, "exclusive": false,
//       "labels": [{"name": "Title", "text": "", "anchor": [0.5, 0], "position": [0, 70],
//                   "size": [900, 90], "fontSize": 56, "color": "#202020ff", "align": "center",
//                   "bold": true}],
//       "images": [{"name": "Badge", "sprite": "Zinnet", "anchor": [0, 0], "position": [80, 80],
//                   "size": [96, 96], "active": false}],
//       "buttons": [{"name": "Yes", "label": "Yes", "sprite": "Button", "anchor": [0.5, 1],
//                    "position": [-200, -90], "size": [320, 110], "hidesPopup": false}]}}
//   "navigation": {"MainMenu": {"hide": ["Game"], "show": ["MainMenu"], "hidePopups": ["GameOver"],
//                               "showPopups": []}}
// Placement fields follow UI::Placement: anchor and pivot fractions (0,0 top left), position from
// the anchor, size; "stretch": true fills the panel. "align" is one of upperleft, upper, upperright,
// left, center, right, lowerleft, lower, lowerright.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/result.h"
#include "platform/ui.h"

namespace Engine::Popups {

struct LabelDef {
    std::string name;
    std::string text;
    UI::Placement placement;
    float fontSize = 44;
    Color color{0.12f, 0.12f, 0.12f, 1};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
};

struct ImageDef {
    std::string name;
    std::string sprite;
    UI::Placement placement;
    Color color{1, 1, 1, 1};
    bool active = true;
};

struct ButtonDef {
    std::string name;
    std::string label;
    std::string sprite;
    UI::Placement placement;
    Color color{1, 1, 1, 1};
    Color labelColor{0.12f, 0.12f, 0.12f, 1};
    float fontSize = 44;
    // A click hides the popup (animated) before its callback runs.
    bool hidesPopup = false;
    bool active = true;
};

struct PopupTemplate {
    std::string name;
    Vector2 size{1000, 560};  // the panel, centred in the view, reference pixels
    std::string sprite;       // the panel's background; empty: a plain rectangle of `color`
    Color color{0.96f, 0.96f, 0.94f, 1};
    // A backdrop over the whole view that dims and catches the pointer beneath the popup.
    bool modal = true;
    Color backdrop{0, 0, 0, 0.5f};
    bool hideOnBack = false;
    // Showing one hides the other shown popups of this name.
    bool exclusive = false;
    // Drawn in this order, each list in its own order, over the panel.
    std::vector<ImageDef> images;
    std::vector<LabelDef> labels;
    std::vector<ButtonDef> buttons;
    // Extra content built by code inside the panel after the lists (a page viewer); optional.
    std::function<void(GameObject& panel)> content;
};

// Templates are process-wide data; registering a name again replaces it (popups already made keep
// their old look).
void Register(PopupTemplate popupTemplate);
// Gives a data-defined template its code-built content.
void SetContent(const std::string& name, std::function<void(GameObject& panel)> build);
bool IsRegistered(std::string_view name);
// The template registered under `name`; null when there is none.
const PopupTemplate* FindTemplate(std::string_view name);
void ClearTemplates();
// Registers the templates of a document's "popups" object. A bad entry is skipped with a warning,
// which starts with `source` (the file's name) when given. Answers the number registered; fails
// (with a warning) when the text is not JSON or the file cannot be read.
Result<int> LoadJson(std::string_view documentText, std::string_view source = {});
Result<int> LoadFile(const std::filesystem::path& path);
// The templates of a document's "popups" object, registering none; fails, naming the path inside
// the document, on the first entry LoadJson would skip, or when there is no such object.
Result<std::vector<PopupTemplate>> ReadTemplates(std::string_view documentText, std::string_view source);

enum class Transition { Instant, Animated };
enum class CallbackMode { EveryClick, Once };
// Ready: made, not shown yet. Hidden: hidden for good (the handle is invalid).
enum class PopupState { Ready, Showing, Shown, Hiding, Hidden };

inline constexpr float kShowSeconds = 0.25f;
inline constexpr float kHideSeconds = 0.2f;
// The panel's scale when it starts showing and when it has hidden.
inline constexpr float kHiddenScale = 0.8f;

namespace detail {
class PopupInstance;
}

// A handle to one popup; copies refer to the same popup. Index arguments out of range are ignored
// with a warning.
class Popup {
public:
    Popup() = default;

    // Made from a template and not hidden yet.
    bool IsValid() const;
    const std::string& Name() const;
    PopupState State() const;
    // Showing or shown (a hiding popup no longer counts).
    bool IsVisible() const;

    // Label texts by index, in order; labels past the end of the list keep their text.
    Popup& SetLabels(const std::vector<std::string>& texts);
    Popup& SetLabel(std::size_t index, std::string text);
    Popup& SetButtonLabels(const std::vector<std::string>& labels);
    Popup& SetButtonLabel(std::size_t index, std::string label);
    // One callback per button, in button order; replaces the earlier ones. A Once callback is
    // dropped after its first click. An empty function leaves the button without a callback.
    Popup& SetButtonCallbacks(std::vector<std::function<void()>> callbacks,
                              CallbackMode mode = CallbackMode::EveryClick);
    Popup& SetButtonCallback(std::size_t index, std::function<void()> callback,
                             CallbackMode mode = CallbackMode::EveryClick);
    Popup& SetButtonActive(std::size_t index, bool active);
    Popup& SetImageActive(std::size_t index, bool active);
    // Hide (animated) this many seconds after the next Show; 0 or less: stay until hidden.
    Popup& SetAutoHide(float seconds);
    // Runs once, when the popup has hidden.
    Popup& OnHidden(std::function<void()> callback);

    UI::Text* Label(std::size_t index) const;
    UI::Button* Button(std::size_t index) const;
    UI::Image* Image(std::size_t index) const;
    std::size_t LabelCount() const;
    std::size_t ButtonCount() const;
    std::size_t ImageCount() const;
    // The full-view root (backdrop, CanvasGroup) and the centred panel that scales.
    GameObject* Root() const;
    GameObject* Panel() const;

    // Showing a shown popup again only restarts its auto-hide delay (and finishes a show animation
    // at once when Instant). Showing a hiding popup brings it back.
    void Show(Transition transition = Transition::Animated);
    void Hide(Transition transition = Transition::Animated);

    friend bool operator==(const Popup&, const Popup&) = default;

private:
    friend class detail::PopupInstance;
    explicit Popup(std::shared_ptr<detail::PopupInstance> instance) : instance_(std::move(instance)) {}
    friend Popup Get(std::string_view name);
    std::shared_ptr<detail::PopupInstance> instance_;
};

// A new popup of that name, ready to fill and show; an invalid handle (and a warning) when no
// template has that name.
Popup Get(std::string_view name);
// Visible popups of that name, or of every name when empty.
int VisibleCount(std::string_view name = {});
void HideAll(std::string_view name = {}, Transition transition = Transition::Animated);

// Raised with the popup's name whenever a popup has hidden.
inline Event<const std::string&> OnPopupHidden;

}  // namespace Engine::Popups

namespace Engine::Navigation {

// What a game event does, in this order: hide screens, show screens, hide popups, show popups
// (animated, as they come from their templates).
struct Route {
    std::vector<std::string> hide;
    std::vector<std::string> show;
    std::vector<std::string> hidePopups;
    std::vector<std::string> showPopups;
};

// Routes are process-wide data; defining an event again replaces its route.
void Define(std::string event, Route route);
bool IsDefined(std::string_view event);
void ClearRoutes();
// Defines the routes of a document's "navigation" object and answers how many; fails (with a
// warning) when the text is not JSON. A bad route is skipped with a warning, which starts with
// `source` (the file's name) when given.
Result<int> LoadJson(std::string_view documentText, std::string_view source = {});

// Carries out the event's route (an event without one changes nothing), then raises OnGameEvent.
void SendGameEvent(const std::string& event);
inline Event<const std::string&> OnGameEvent;

// Marks its object as (part of) the screen `screenName`, found even while inactive.
class Screen : public Component {
public:
    Screen() = default;
    explicit Screen(std::string name) : screenName(std::move(name)) {}
    std::string screenName;
};

// Registers a plain object under a screen name, for as long as it lives.
void RegisterScreen(const std::string& screen, GameObject* object);
void UnregisterScreen(const std::string& screen, GameObject* object);
// The live objects of a screen, registered first, then marked, in creation order.
std::vector<GameObject*> Screens(std::string_view screen);
// Some object of the screen is active in the hierarchy.
bool IsScreenShown(std::string_view screen);

}  // namespace Engine::Navigation
