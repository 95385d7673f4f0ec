#pragma once
// Checks a drawn UI tree the way a player would look at it: every shown text lies inside its own
// rect and inside its panel (the nearest image above it), and crosses no button it is not part
// of and no other text. Draw the frame first; failures are reported as test failures naming
// `where`.
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace TestSupport {

void ExpectTextsInside(const Engine::GameObject& root, const std::string& where);

// Two rects share more than an anti-aliased edge.
bool Overlaps(const Engine::UI::Rect& a, const Engine::UI::Rect& b);
std::string Describe(const Engine::UI::Rect& r);

}  // namespace TestSupport
