/*
 * Reads and writes the wallet's stored tokens through three small helpers that protect the
 * preference keys before each access, so that order holds whichever member runs first. A non-empty
 * guest token decides the mode: it marks the session as a guest's and is also the access token
 * handed out, ahead of the one in memory. An empty string means that a token is missing.
 */
#include "wallet/zinnets_session.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "wallet/constants.h"

namespace ZinnetsSDK {

namespace {
std::string Read(const char* key) {
    ZinnetsSession::ProtectKeys();
    return Engine::PlayerPrefs::GetString(key, "");
}
void Write(const char* key, const std::string& value) {
    ZinnetsSession::ProtectKeys();
    Engine::PlayerPrefs::SetString(key, value);
}
void Remove(const char* key) {
    ZinnetsSession::ProtectKeys();
    Engine::PlayerPrefs::DeleteKey(key);
}
}  // namespace

void ZinnetsSession::ProtectKeys() {
    Engine::PlayerPrefs::Protect(Constants::REFRESH_TOKEN_KEY);
    Engine::PlayerPrefs::Protect(Constants::GUEST_TOKEN_KEY);
    Engine::PlayerPrefs::Protect(Constants::GUEST_FIREBASE_TOKEN);
}

std::string ZinnetsSession::RefreshToken() const {
    return Read(Constants::REFRESH_TOKEN_KEY);
}
void ZinnetsSession::SetRefreshToken(const std::string& token) {
    Write(Constants::REFRESH_TOKEN_KEY, token);
}
std::string ZinnetsSession::GuestToken() const {
    return Read(Constants::GUEST_TOKEN_KEY);
}
void ZinnetsSession::SetGuestToken(const std::string& token) {
    Write(Constants::GUEST_TOKEN_KEY, token);
}
std::string ZinnetsSession::GuestFirebaseToken() const {
    return Read(Constants::GUEST_FIREBASE_TOKEN);
}
void ZinnetsSession::SetGuestFirebaseToken(const std::string& token) {
    Write(Constants::GUEST_FIREBASE_TOKEN, token);
}

// The guest token wins even when `accessToken` is set, so a token given to SetAccessToken is
// handed out only while no guest token is stored.
std::string ZinnetsSession::AccessToken() const {
    return IsGuestSession() ? GuestToken() : accessToken;
}
void ZinnetsSession::SetAccessToken(const std::string& token) {
    // Registered by value, since this token never passes through the preferences and the key
    // protection does not reach it.
    Engine::Logging::AddSecret(token);
    accessToken = token;
}

bool ZinnetsSession::IsGuestSession() const {
    return !GuestToken().empty();
}
bool ZinnetsSession::DoesHaveRefreshToken() const {
    return !RefreshToken().empty();
}
// Looks at the member alone, so it can be false in a guest session although AccessToken() returns
// a token.
bool ZinnetsSession::DoesHaveAccessToken() const {
    return !accessToken.empty();
}
bool ZinnetsSession::IsAuthorized() const {
    return IsGuestSession() || DoesHaveRefreshToken();
}

void ZinnetsSession::InvalidateGuestSession() {
    Remove(Constants::GUEST_TOKEN_KEY);
    Remove(Constants::GUEST_FIREBASE_TOKEN);
}

void ZinnetsSession::Invalidate() {
    Remove(Constants::REFRESH_TOKEN_KEY);
    Remove(Constants::GUEST_TOKEN_KEY);
    Remove(Constants::GUEST_FIREBASE_TOKEN);
}

}  // namespace ZinnetsSDK
