#pragma once
// A screen-space image: the sprite it shows, by name.
#include <string>

#include "platform/object.h"

namespace Engine::UI {

class Image : public Component {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
};

}  // namespace Engine::UI
