#pragma once
// Checks on a JSON text made before it is parsed.
#include <string_view>

namespace Engine::Json {

// Bracket depth outside strings above kMaxDepth. The parser copes with deep texts, but printing and
// destroying such a tree recurse, so a hostile text must not get that far.
bool TooDeep(std::string_view text);
// Nothing but JSON whitespace.
bool IsBlankText(std::string_view text);

}  // namespace Engine::Json
