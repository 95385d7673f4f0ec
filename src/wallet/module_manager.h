#pragma once
// Whether the game-backend module ("Vantaro") is part of the program. C++ has no list of the
// program's types to search, so a module announces its namespace when it is linked in.
#include <string_view>

namespace ZinnetsSDK {

class ModuleManager {
public:
    // True once some type of the namespace "Vantaro" has been announced. Nothing in the game reads it.
    static bool IsVantaroSDKInstalled();
    // Called by a module (typically from a static object of its own) to say its namespace is present.
    static void AnnounceNamespace(std::string_view name);
};

}  // namespace ZinnetsSDK
