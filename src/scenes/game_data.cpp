/*
 * Hands a parsed data document to the engine's registries: sorting layers, then sprites, popups
 * and navigation routes. A document already refused is left unapplied, and a bad layer list
 * refuses it without stopping the later loads.
 */
#include "scenes/game_data.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/json_reader.h"
#include "platform/popups.h"
#include "platform/render.h"

namespace Calvora::Scenes {

void ReadGameData(Engine::Json::Document& file) {
    if (file.Refused()) return;
    const Engine::Json::Node layers = file.Root()["sortingLayers"];
    if (layers.Present()) {
        std::vector<std::string> names;
        bool hasDefault = false;
        for (std::size_t i = 0; i < layers.Size(); ++i)
            if (auto name = layers[i].String(true)) {
                hasDefault = hasDefault || *name == "Default";
                names.push_back(*name);
            }
        // Names hold only the entries that read as strings, so one bad entry among four gives 3
        // against 4 and the current layers stay as they are.
        if (!layers.IsArray() || names.size() != layers.Size() || !hasDefault)
            file.Refuse(layers.Problem("a list of layer names, back to front, with \"Default\" among them"));
        else
            Engine::SortingLayers::Set(std::move(names));
    }
    // Each loader warns about its own bad entries; the text itself was read above.
    Engine::Sprites::Load(file.Root()["sprites"]);
    for (auto load : {&Engine::Popups::LoadJson, &Engine::Navigation::LoadJson})
        if (Engine::Result<int> loaded = load(file.Text(), file.Name()); !loaded) file.Refuse(loaded.error());
}

}  // namespace Calvora::Scenes
