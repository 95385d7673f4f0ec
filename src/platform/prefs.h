#pragma once
// Persistent integer and string preferences. A missing key reads as the default; each write is
// durable or absent, never half.
#include <string>

namespace Engine::PlayerPrefs {

int GetInt(const std::string& key, int defaultValue = 0);
void SetInt(const std::string& key, int value);
std::string GetString(const std::string& key, const std::string& defaultValue = "");
void SetString(const std::string& key, const std::string& value);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
// Values of a protected key are encrypted at rest and masked in every log line.
void Protect(const std::string& key);
// True while protected values are kept aside because the key file that sealed them is missing or
// damaged; they read as absent until the key is put back. Nothing should be made that replaces
// them meanwhile (a new guest account in place of the one they hold).
bool HasValuesKeptAside();

}  // namespace Engine::PlayerPrefs
