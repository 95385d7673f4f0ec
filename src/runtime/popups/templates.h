#pragma once
// The process-wide popup templates and navigation routes.
#include <string_view>

#include "platform/popups.h"

namespace Engine::Popups {
const PopupTemplate* FindTemplate(std::string_view name);
}

namespace Engine::Navigation {
const Route* FindRoute(std::string_view event);
}
