/*
 * Runs tasks on a fixed set of threads fed from one mutex-guarded queue, with the calling thread
 * as fallback when the queue is full or shutdown has begun. Shutdown raises the stop flag under
 * the lock, wakes the workers and joins them.
 */
#include "services/wallet_emulator/wallet_workers.h"

#include <algorithm>

namespace Calvora::Services::WalletDetail {

Workers::Workers(std::size_t threads, std::size_t mostQueued) : mostQueued_(mostQueued) {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
        threads_.emplace_back([this] { Work(); });
}

Workers::~Workers() {
    shutdown();
}

void Workers::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && queue_.size() < mostQueued_) {
            queue_.push_back(std::move(task));
            ready_.notify_one();
            return;
        }
    }
    // Every task closes its connection, so each one runs, here when no worker can take it.
    task();
}

void Workers::shutdown() {
    {
        std::lock_guard lock(mutex_);
        // Lets the destructor call this again after an explicit shutdown.
        if (stopping_) return;
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void Workers::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // An empty queue after the wait means stopping; while tasks remain, workers keep
            // taking them even after the flag is set.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace Calvora::Services::WalletDetail
