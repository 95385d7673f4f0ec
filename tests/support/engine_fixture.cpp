/*
 * Gives each test a runtime whose data lies in its own temporary folder, created before the
 * runtime and removed after it.
 */
#include "support/engine_fixture.h"

#include <stdlib.h>

namespace TestSupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trundlo-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EngineTest::EngineTest() { runtime_ = std::make_unique<Engine::Runtime>(Config()); }

EngineTest::~EngineTest() { runtime_.reset(); }

Engine::RuntimeConfig EngineTest::Config() const {
    Engine::RuntimeConfig config;
    config.dataDir = data_.Path() / "data";
    return config;
}

void EngineTest::Restart() {
    runtime_.reset();
    runtime_ = std::make_unique<Engine::Runtime>(Config());
}

}  // namespace TestSupport
