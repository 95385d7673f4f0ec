#pragma once
// The process-wide navigation routes (the popup templates' lookup is in platform/popups.h).
#include <string_view>

#include "platform/popups.h"

namespace Engine::Navigation {
const Route* FindRoute(std::string_view event);
}
