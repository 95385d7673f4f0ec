#pragma once
// The preference keys under which the wallet's credentials are stored.
namespace ZinnetsSDK {

struct Constants {
    static constexpr const char* REFRESH_TOKEN_KEY = "ZinnetsRefreshToken";
    static constexpr const char* GUEST_TOKEN_KEY = "ZinnetsGuestToken";
    static constexpr const char* GUEST_FIREBASE_TOKEN = "ZinnetsGuestFirebaseToken";
};

}  // namespace ZinnetsSDK
