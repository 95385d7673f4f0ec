#include "screens/bundle_manifest.h"

#include "platform/json_reader.h"
#include "platform/scene.h"

namespace Calvora::Utils {

Engine::Result<std::vector<std::string>> ReadBundleManifest(const std::string& text) {
    const Engine::Json::Document manifest = Engine::Json::Document::Parse("the scene bundle", text);
    if (manifest.Refused()) return Engine::Fail(manifest.Refusals().front());
    const Engine::Json::Node scenes = manifest.Root()["scenes"];
    if (!scenes.IsArray() || scenes.Size() == 0)
        return Engine::Fail(scenes.Problem("a non-empty list of scene names"));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scenes.Size(); ++i) {
        auto name = scenes[i].String(true);
        if (!name) return Engine::Fail(name.error());
        if (!Engine::SceneManager::IsRegistered(*name))
            return Engine::Fail(scenes[i].Problem("the name of a scene this build has"));
        names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace Calvora::Utils
