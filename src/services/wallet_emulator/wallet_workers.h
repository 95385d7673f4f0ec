#pragma once
// The wallet service's connection workers: many, so that clients that send their headers slowly
// (each held at most the read timeout per silent pause) cannot occupy all of them, and a bounded
// queue: when it is full, the accepting thread serves the connection itself, which stops it
// accepting more until one is done. Internal to the emulator.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Calvora::Services::WalletDetail {

class Workers final : public httplib::TaskQueue {
public:
    Workers(std::size_t threads, std::size_t mostQueued);
    ~Workers() override;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void enqueue(std::function<void()> task) override;
    // Lets the queued tasks finish, then joins every thread.
    void shutdown() override;

private:
    void Work();

    std::size_t mostQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Calvora::Services::WalletDetail
