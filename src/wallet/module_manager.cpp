/*
 * Keeps the namespaces of living announcements in one multiset: the constructor inserts a name,
 * the destructor erases it.
 */
#include "wallet/module_manager.h"

#include <set>

namespace ZinnetsSDK {

namespace {
std::multiset<std::string, std::less<>>& Announced() {
    static std::multiset<std::string, std::less<>> names;
    return names;
}
}  // namespace

bool ModuleManager::IsVantaroSDKInstalled() {
    return Announced().count(VANTARO_NAMESPACE) != 0;
}

ModuleManager::Announcement::Announcement(std::string_view name) : name_(name) {
    Announced().insert(name_);
}

ModuleManager::Announcement::~Announcement() {
    auto& names = Announced();
    // Erases one entry by iterator; erasing by name would also drop equal names that other
    // announcements still hold.
    if (auto found = names.find(name_); found != names.end()) names.erase(found);
}

}  // namespace ZinnetsSDK
