#include "wallet/module_manager.h"

#include <set>
#include <string>

namespace ZinnetsSDK {

namespace {
std::set<std::string, std::less<>>& Announced() {
    static std::set<std::string, std::less<>> names;
    return names;
}
}  // namespace

bool ModuleManager::IsVantaroSDKInstalled() {
    return Announced().count("Vantaro") != 0;
}

void ModuleManager::AnnounceNamespace(std::string_view name) {
    Announced().emplace(name);
}

}  // namespace ZinnetsSDK
