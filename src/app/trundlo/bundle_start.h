#pragma once
// The start of a run on a scene bundle's street, the same in the window and headless: the start
// scene "Loading" fetches the bundle and loads its scene.
#include <string>

namespace Engine {
class Runtime;
}

namespace Calvora::App {

class FrameDriver;

// Registers the start scene for `url`, keeping bundles in the data folder's "bundles", and loads it.
void LoadBundleStartScene(Engine::Runtime& runtime, const std::string& url);

// Steps frames outside the run's count until the bundle's street is built (empty) or the loading
// screen shows why it will not be (that text). Says on standard output which street plays.
std::string AwaitBundleStreet(FrameDriver& frames);

}  // namespace Calvora::App
