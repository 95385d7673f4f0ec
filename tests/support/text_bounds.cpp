/*
 * Collects the enabled, non-empty texts and the buttons under a root, then compares each text's
 * drawn rectangle with its own rect, its nearest image ancestor, the buttons it is not part of and
 * the other texts. The comparisons share one tolerance: containment may overshoot by that much,
 * and an overlap must exceed it to count. Geometry problems are reported as non-fatal gtest
 * failures, so one call can list several of them.
 */
#include "support/text_bounds.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/ui.h"

namespace TestSupport {

namespace {
using Engine::UI::Rect;
// Anti-aliased edges and the font's rounding.
constexpr float kTolerance = 1.5f;

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - kTolerance && inner.y >= outer.y - kTolerance &&
           inner.x + inner.width <= outer.x + outer.width + kTolerance &&
           inner.y + inner.height <= outer.y + outer.height + kTolerance;
}
// The tolerance is applied on both axes, and both must cross. Horizontal spans 0..10 and 9..19 do
// not count, because 9 + 1.5 is not below 10; spans 0..10 and 8..18 do, because 9.5 is.
bool OverlapNear(const Rect& a, const Rect& b) {
    return a.x + kTolerance < b.x + b.width && b.x + kTolerance < a.x + a.width &&
           a.y + kTolerance < b.y + b.height && b.y + kTolerance < a.y + a.height;
}
std::string Show(const Rect& r) {
    std::ostringstream s;
    s << "[" << r.x << "," << r.y << " " << r.width << "x" << r.height << "]";
    return s.str();
}
// The walk starts at the object itself, so a text placed directly on a button's own object also
// counts as part of that button.
bool IsAncestor(const Engine::GameObject& maybe, const Engine::GameObject& of) {
    for (const Engine::GameObject* o = &of; o; o = o->Parent())
        if (o == &maybe) return true;
    return false;
}

}  // namespace

bool Overlaps(const Rect& a, const Rect& b) {
    return OverlapNear(a, b);
}

std::string Describe(const Rect& r) {
    return Show(r);
}

void ExpectTextsInside(const Engine::GameObject& root, const std::string& where) {
    std::vector<Engine::UI::Text*> texts;
    root.GetComponentsInChildren(texts);
    std::vector<Engine::UI::Button*> buttons;
    root.GetComponentsInChildren(buttons);
    // The playing HUD's input area lies under everything on purpose.
    std::erase_if(buttons, [](const Engine::UI::Button* b) {
        return b->gameObject().GetComponent<Engine::UI::InputArea>() != nullptr;
    });
    std::erase_if(texts, [](const Engine::UI::Text* t) { return t->text.empty() || !t->Enabled(); });
    // A tree without any shown text fails here, since the loop below would otherwise pass without
    // having checked anything.
    EXPECT_FALSE(texts.empty()) << where;
    for (const Engine::UI::Text* text : texts) {
        const Engine::GameObject& object = text->gameObject();
        const std::string what = where + ": \"" + text->text + "\" (" + object.Name() + ")";
        const Rect drawn = text->DrawnBounds();
        // Without a drawn width the containment checks below would say nothing useful, so the text
        // is reported once and skipped.
        if (drawn.width <= 0) {
            ADD_FAILURE() << what << " is not drawn";
            continue;
        }
        const Rect own = object.GetComponent<Engine::UI::RectTransform>()->ScreenRect();
        EXPECT_TRUE(Inside(drawn, own)) << what << " drawn " << Show(drawn) << " in its rect " << Show(own);
        for (const Engine::GameObject* up = object.Parent(); up; up = up->Parent())
            if (const auto* panel = up->GetComponent<Engine::UI::Image>()) {
                const Rect r = panel->gameObject().GetComponent<Engine::UI::RectTransform>()->ScreenRect();
                EXPECT_TRUE(Inside(drawn, r))
                    << what << " drawn " << Show(drawn) << " in its panel " << up->Name() << " " << Show(r);
                // Stops at the nearest image, so larger panels further up are not compared.
                break;
            }
        for (const Engine::UI::Button* button : buttons) {
            if (IsAncestor(button->gameObject(), object)) continue;
            const Rect r = button->gameObject().GetComponent<Engine::UI::RectTransform>()->ScreenRect();
            EXPECT_FALSE(OverlapNear(drawn, r)) << what << " drawn " << Show(drawn) << " under the button "
                                                << button->gameObject().Name() << " " << Show(r);
        }
        // Comparing the two pointers makes each overlapping pair fail once instead of once from
        // either side.
        for (const Engine::UI::Text* other : texts)
            if (other != text && OverlapNear(drawn, other->DrawnBounds()) && text < other)
                ADD_FAILURE() << what << " drawn " << Show(drawn) << " over \"" << other->text << "\" "
                              << Show(other->DrawnBounds());
    }
}

}  // namespace TestSupport
