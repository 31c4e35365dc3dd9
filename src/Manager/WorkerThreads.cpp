/*
 * Runs each body on a thread owned by a Worker in a list guarded by mutex_; a worker marks itself
 * done after its body, and Start first joins and drops finished ones.
 */
#include "Manager/WorkerThreads.h"

#include <utility>

WorkerThreads::~WorkerThreads() {
    JoinAll();
}

bool WorkerThreads::Start(std::function<void()> body) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (joining_) return false;
    ReapLocked();
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    // self stays valid inside the lambda because a Worker is erased only after its thread has been
    // joined.
    const bool started = worker->thread.Start([self, body = std::move(body)] {
        body();
        self->done.store(true);
    });
    if (!started) return false;
    workers_.push_back(std::move(worker));
    return true;
}

void WorkerThreads::ReapLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.Join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void WorkerThreads::JoinAll() {
    std::list<std::unique_ptr<Worker>> batch;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        joining_ = true;
        // The threads are joined outside the lock, so a running body that calls Start is refused
        // by joining_ instead of blocking on mutex_.
        batch.swap(workers_);
    }
    // A thread being joined may still be inside Start (refused now); nothing new is added.
    for (auto& worker : batch)
        worker->thread.Join();
    std::lock_guard<std::mutex> guard(mutex_);
    joining_ = false;
}

std::size_t WorkerThreads::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return workers_.size();
}
