#pragma once
// A live engine for one test: a runtime with preferences in a fresh temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "runtime/runtime.h"

namespace TestSupport {

// A folder under the system's temp dir, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    // Ends this runtime and starts a new one on the same data folder, like a process restart.
    void Restart();
    Engine::Runtime& runtime() { return *runtime_; }
    Engine::RuntimeConfig Config() const;

    TempDir data_;
    std::unique_ptr<Engine::Runtime> runtime_;
};

}  // namespace TestSupport
