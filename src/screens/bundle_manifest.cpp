/*
 * Turns manifest text into a checked BundleManifest, or into a failure describing the first
 * problem met. Files are read before scenes, because each scene role must name a file already
 * accepted. The helpers return as soon as one entry breaks a rule, so a caller gets either the
 * whole manifest or none of it.
 */
#include "screens/bundle_manifest.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/json_reader.h"

namespace Calvora::Utils {

namespace {

using Engine::Json::Node;

// The casts to unsigned char matter: the cctype functions are undefined for negative values, which
// a plain char can hold for non-ASCII bytes. A leading digit is refused, so "Street2" passes and
// "2Street" does not.
bool IsSceneName(std::string_view name) {
    if (name.empty() || name.size() > 32 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// Upper-case digits are refused because BundleCache compares this text directly with a computed
// digest and also uses it as the stored file's name.
bool IsSha256(std::string_view hex) {
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Engine::Result<std::vector<BundleFile>> ReadFiles(const Node& list) {
    if (!list.IsArray() || list.Size() == 0 || list.Size() > kMostBundleFiles)
        return Engine::Fail(list.Problem("a list of 1 to " + std::to_string(kMostBundleFiles) + " files"));
    std::vector<BundleFile> files;
    std::set<std::string> seen;
    std::size_t total = 0;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const Node entry = list[i];
        auto name = entry["name"].String(true);
        if (!name) return Engine::Fail(name.error());
        if (!IsPlainFileName(*name))
            return Engine::Fail(entry["name"].Problem("a plain file name inside the bundle's folder"));
        // Only names must be unique. Two names may carry the same hash, and the cache then keeps
        // their bytes under one path.
        if (!seen.insert(*name).second)
            return Engine::Fail(entry["name"].Problem("a file not listed before"));
        auto size = entry["size"].Whole(Engine::Json::Range::Between(0, kMostBundleFileBytes));
        if (!size) return Engine::Fail(size.error());
        auto sha = entry["sha256"].String();
        if (!sha) return Engine::Fail(sha.error());
        if (!IsSha256(*sha)) return Engine::Fail(entry["sha256"].Problem("64 lower-case hex digits"));
        // Checking after every addition keeps the sum small: it can pass the bound by at most one
        // file's size before the loop stops, so it cannot overflow. Eight files of 1048576 bytes
        // reach exactly 8388608 and pass; a ninth of one byte is refused, while an empty one still
        // fits.
        total += static_cast<std::size_t>(*size);
        if (total > kMostBundleBytes)
            return Engine::Fail(entry["size"].Problem("a size that keeps the bundle within " +
                                                      std::to_string(kMostBundleBytes) + " bytes"));
        // The name can be moved out here because the set of seen names holds its own copy.
        files.push_back({std::move(*name), static_cast<std::size_t>(*size), std::move(*sha)});
    }
    return files;
}

// Relies on fileNames holding the names of the files already accepted. Different roles, or
// different scenes, may point at the same file, and a scene with no roles at all is accepted with
// an empty map.
Engine::Result<std::vector<BundleScene>> ReadScenes(const Node& list,
                                                    const std::set<std::string>& fileNames) {
    if (!list.IsArray() || list.Size() == 0 || list.Size() > kMostBundleScenes)
        return Engine::Fail(list.Problem("a list of 1 to " + std::to_string(kMostBundleScenes) + " scenes"));
    std::vector<BundleScene> scenes;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const Node entry = list[i];
        if (!entry.IsObject()) return Engine::Fail(entry.Problem("a scene: {\"name\": ..., role: file}"));
        auto name = entry["name"].String(true);
        if (!name) return Engine::Fail(name.error());
        if (!IsSceneName(*name))
            return Engine::Fail(entry["name"].Problem("a scene name of 1 to 32 letters, digits, '_' or '-'"));
        if (!seen.insert(*name).second)
            return Engine::Fail(entry["name"].Problem("a scene not listed before"));
        BundleScene scene{*name, {}};
        for (const std::string& role : entry.Keys()) {
            // This member is the scene's own name, so "name" can never serve as a role.
            if (role == "name") continue;
            auto file = entry[role].String(true);
            if (!file) return Engine::Fail(file.error());
            if (!fileNames.count(*file))
                return Engine::Fail(entry[role].Problem("the name of a listed file"));
            scene.files.emplace(role, std::move(*file));
        }
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

}  // namespace

// Adds the declared sizes, not what is on disk, and counts content listed under two names twice.
std::size_t BundleManifest::TotalBytes() const {
    std::size_t total = 0;
    for (const BundleFile& file : files) total += file.size;
    return total;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    // The first-character rule already stops names such as "..", so this catches the pair further
    // in, as in "a..b". Slashes and backslashes fail the character check below.
    if (name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

Engine::Result<BundleManifest> ReadBundleManifest(const std::string& text) {
    const Engine::Json::Document manifest = Engine::Json::Document::Parse("the scene bundle", text);
    // Parsing may collect several refusals; the first one alone is reported.
    if (manifest.Refused()) return Engine::Fail(manifest.Refusals().front());
    const Node root = manifest.Root();
    BundleManifest out;
    auto bundle = root["bundle"].String(true);
    if (!bundle) return Engine::Fail(bundle.error());
    if (!IsPlainFileName(*bundle)) return Engine::Fail(root["bundle"].Problem("a plain name of the bundle"));
    out.bundle = std::move(*bundle);
    auto files = ReadFiles(root["files"]);
    if (!files) return Engine::Fail(files.error());
    out.files = std::move(*files);
    // Collected from the finished list, so a scene may refer to any file whatever the order of
    // members in the JSON text.
    std::set<std::string> names;
    for (const BundleFile& file : out.files) names.insert(file.name);
    auto scenes = ReadScenes(root["scenes"], names);
    if (!scenes) return Engine::Fail(scenes.error());
    out.scenes = std::move(*scenes);
    return out;
}

}  // namespace Calvora::Utils
