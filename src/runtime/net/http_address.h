#pragma once
// Which addresses the client may reach: https anywhere, plain http only on this machine.
#include <string>

namespace Engine::Http {

struct AddressCheck {
    // Empty when the address may be used; otherwise why not, ending with the address.
    std::string error;
    // True for an accepted plain-http loopback address (no proxy must sit in between).
    bool plainLoopback = false;
};

AddressCheck CheckAddress(const std::string& url);

// 127.0.0.0/8, ::1 (with or without brackets) and "localhost".
bool IsLoopbackHost(std::string host);

}  // namespace Engine::Http
