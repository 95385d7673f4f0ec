#pragma once
// Scenes are built by code registered under a name; a load is carried out at the end of the frame.
#include <functional>
#include <string>

namespace Engine::SceneManager {

using Builder = std::function<void()>;

void Register(const std::string& name, Builder build);
bool IsRegistered(const std::string& name);
// Every object not kept across loads is disabled and destroyed, then the scene is built.
void LoadScene(const std::string& name);
const std::string& ActiveSceneName();
// The number of completed loads, so a caller can tell that a reload happened.
int LoadCount();

}  // namespace Engine::SceneManager
