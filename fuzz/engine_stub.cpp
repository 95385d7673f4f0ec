// The one engine call the deep-link parser's translation unit names, for the fuzz build.
#include "platform/time.h"

namespace Engine::Application {
const char* Identifier() {
    return "com.calvora.trundlo";
}
}  // namespace Engine::Application
