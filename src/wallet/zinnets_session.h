#pragma once
// The wallet's token store. The refresh token and the two guest tokens live in the persistent
// preferences, shared by every session object, so a session made only to ask a question reports
// the stored state; the access token belongs to one session and lives in memory only.
#include <string>

namespace ZinnetsSDK {

class ZinnetsSession {
public:
    // In memory only; empty when the session is made.
    std::string accessToken;

    std::string RefreshToken() const;
    void SetRefreshToken(const std::string& token);
    std::string GuestToken() const;
    void SetGuestToken(const std::string& token);
    std::string GuestFirebaseToken() const;
    void SetGuestFirebaseToken(const std::string& token);

    // A guest's access token is its stored guest token, so a guest never needs a refresh.
    std::string AccessToken() const;
    void SetAccessToken(const std::string& token);

    bool IsGuestSession() const;
    bool DoesHaveRefreshToken() const;
    bool DoesHaveAccessToken() const;
    bool IsAuthorized() const;

    // Deletes the two guest tokens.
    void InvalidateGuestSession();
    // Deletes all three stored tokens; needs no session object.
    static void Invalidate();

    // Marks the three keys as credentials of the running engine: encrypted at rest, masked in logs.
    // Every member calls it first, so no path reads or writes them unprotected.
    static void ProtectKeys();
};

}  // namespace ZinnetsSDK
