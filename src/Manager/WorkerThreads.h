#pragma once
// The manager's short-lived threads (start and stop workers, status polls, start-all and
// stop-all, the supervisor). Whoever asks for one returns at once; a finished thread is joined
// the next time a thread is started, and JoinAll joins every one, so no thread outlives the
// object it works for.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "Platform/Thread.h"

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs body on a thread of its own; false when the thread could not be made or JoinAll is
    // under way.
    bool Start(std::function<void()> body);
    // Waits for every thread, including those that running threads start meanwhile. Start
    // refuses while it runs; afterwards threads can be started again.
    void JoinAll();
    // Threads started and not yet joined.
    std::size_t Count() const;

private:
    struct Worker {
        platform::Thread thread;
        std::atomic<bool> done{false};
    };
    void ReapLocked();

    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Worker>> workers_;
    bool joining_ = false;
};
