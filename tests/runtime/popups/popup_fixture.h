/*
 * Gives popup tests a UI runtime with three known templates, built from small helpers that fill in
 * definitions by value. The templates differ on purpose: a stacking notice that is not modal, a
 * question whose buttons leave hiding to their callbacks, and an exclusive popup whose buttons
 * hide it. Templates and routes are cleared on the way in and out, so tests do not see each
 * other's. Tests then move time on in whole frames.
 */
#pragma once
// Popup templates shaped like the game's, registered for each test and cleared after it.
#include <gtest/gtest.h>
#include <cmath>

#include <string>
#include <utility>

#include "../ui/ui_fixture.h"
#include "platform/popups.h"
#include "platform/time.h"

namespace PopupTest {

using Engine::Popups::ButtonDef;
using Engine::Popups::ImageDef;
using Engine::Popups::LabelDef;
using Engine::Popups::PopupTemplate;

// Anchor and pivot are both at the origin corner, so x and y measure from the parent's corner to
// the box's own. Button "No" at x 600 with width 300 thus spans 600 to 900.
inline Engine::UI::Placement Box(float x, float y, float w, float h) {
    Engine::UI::Placement p;
    p.anchor = {0, 0};
    p.pivot = {0, 0};
    p.position = {x, y};
    p.size = {w, h};
    return p;
}

inline LabelDef Label(std::string name, std::string text = {}, Engine::UI::Placement at = {}) {
    LabelDef d;
    d.name = std::move(name);
    d.text = std::move(text);
    d.placement = at;
    return d;
}

inline ButtonDef Button(std::string name, std::string label, Engine::UI::Placement at,
                        bool hidesPopup = false) {
    ButtonDef d;
    d.name = std::move(name);
    d.label = std::move(label);
    d.placement = at;
    d.hidesPopup = hidesPopup;
    return d;
}

inline ImageDef Image(std::string name) {
    ImageDef d;
    d.name = std::move(name);
    return d;
}

class PopupFixture : public UiTest::UITest {
protected:
    PopupFixture() {
        Engine::Popups::ClearTemplates();
        Engine::Navigation::ClearRoutes();

        PopupTemplate note;
        note.name = "Notification";
        note.modal = false;
        note.hideOnBack = true;
        note.size = {800, 300};
        note.labels = {Label("Title", "Title", Box(0, 0, 800, 100)),
                       Label("Text", "", Box(0, 100, 800, 200))};
        Engine::Popups::Register(note);

        PopupTemplate yesNo;
        yesNo.name = "YesAndNo";
        yesNo.hideOnBack = true;
        // These labels keep the default placement; the tests that use them read their text and not
        // their position.
        yesNo.labels = {Label("Title"), Label("Text")};
        yesNo.buttons = {Button("Yes", "Yes", Box(100, 400, 300, 100)),
                         Button("No", "No", Box(600, 400, 300, 100))};
        Engine::Popups::Register(yesNo);

        PopupTemplate over;
        over.name = "GameOver";
        // Exclusive, and hideOnBack keeps its default: tests rely on a second GameOver replacing
        // the first and on the back key leaving it open.
        over.exclusive = true;
        over.size = {1200, 800};
        over.labels = {Label("Title"), Label("Score")};
        over.images = {Image("Badge"), Image("SavedLife")};
        over.buttons = {Button("Home", "Home", Box(50, 600, 300, 150), true),
                        Button("Zinnets", "Zinnets", Box(450, 600, 300, 150), true),
                        Button("Ad", "Ad", Box(850, 600, 300, 150), true)};
        Engine::Popups::Register(over);
    }
    ~PopupFixture() override {
        Engine::Popups::ClearTemplates();
        Engine::Navigation::ClearRoutes();
        // Some tests stop time to check popups on unscaled time, so normal speed is put back for
        // whatever runs next.
        Engine::Time::SetTimeScale(1);
    }

public:
    // Frames covering this many seconds at the target rate.
    void Seconds(float seconds) { Frame(static_cast<int>(std::lround(seconds * 60.0f))); }
};

}  // namespace PopupTest
