#pragma once
// Whether the game-backend module ("Vantaro") is part of the program. C++ has no list of the
// program's types to search, so a module announces its namespace while it is there.
#include <string>
#include <string_view>

namespace ZinnetsSDK {

class ModuleManager {
public:
    static constexpr std::string_view VANTARO_NAMESPACE = "Vantaro";

    // True while some module of the namespace "Vantaro" is announced. Nothing in the game reads it.
    static bool IsVantaroSDKInstalled();

    // Says that a module of namespace `name` is present for as long as the announcement lives; a
    // module kept by its owner keeps one as a member. Several may announce the same namespace.
    class Announcement {
    public:
        [[nodiscard]] explicit Announcement(std::string_view name);
        ~Announcement();
        Announcement(const Announcement&) = delete;
        Announcement& operator=(const Announcement&) = delete;

    private:
        std::string name_;
    };
};

}  // namespace ZinnetsSDK
