#pragma once
// The local stand-in for a content server: serves the scene bundles in a folder over loopback HTTP,
// each bundle a subfolder with its manifest.json and files, at /bundles/<bundle>/<file>. GET only;
// nothing outside the folder is reachable.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/result.h"

namespace Calvora::Services {

class BundleServer {
public:
    explicit BundleServer(std::filesystem::path folder);
    ~BundleServer();
    BundleServer(const BundleServer&) = delete;
    BundleServer& operator=(const BundleServer&) = delete;

    // Listens on 127.0.0.1 on a free port; fails with the reason when it cannot.
    Engine::Status Start();
    void Stop();
    // The address of a bundle's manifest.
    std::string ManifestUrl(const std::string& bundle) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Calvora::Services
