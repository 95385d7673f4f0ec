#include "services/bundles/bundle_server.h"

#include <httplib.h>

#include <atomic>
#include <thread>

namespace Calvora::Services {

struct BundleServer::Impl {
    std::filesystem::path folder;
    httplib::Server server;
    std::thread listener;
    std::atomic<bool> listenerDone{false};
    int port = 0;
    bool running = false;
};

BundleServer::BundleServer(std::filesystem::path folder) : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
}

BundleServer::~BundleServer() {
    Stop();
}

Engine::Status BundleServer::Start() {
    if (impl_->running) return {};
    // httplib's mount point refuses paths with ".." and serves regular files only.
    if (!impl_->server.set_mount_point("/bundles", impl_->folder.string()))
        return Engine::Fail("bundle server: no bundle folder at " + impl_->folder.string());
    // One request per connection: a client left holding an idle connection would keep Stop()
    // waiting for it.
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.set_read_timeout(5, 0);
    impl_->server.set_write_timeout(5, 0);
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) return Engine::Fail("bundle server: cannot listen on 127.0.0.1");
    impl_->listenerDone = false;
    impl_->listener = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenerDone = true;
    });
    // stop() does nothing until the loop runs, so Start returns only once it does.
    while (!impl_->server.is_running() && !impl_->listenerDone) std::this_thread::yield();
    if (impl_->listenerDone) {
        impl_->listener.join();
        return Engine::Fail("bundle server: stopped at once");
    }
    impl_->running = true;
    return {};
}

void BundleServer::Stop() {
    if (!impl_->running) return;
    impl_->server.stop();
    impl_->listener.join();
    impl_->running = false;
}

std::string BundleServer::ManifestUrl(const std::string& bundle) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/bundles/" + bundle + "/manifest.json";
}

}  // namespace Calvora::Services
