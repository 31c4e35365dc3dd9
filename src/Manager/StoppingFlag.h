#pragma once
// The manager's stopping flag: set by the service thread when the manager stops, polled by the
// supervisor, the status polls and the start-all and stop-all workers, and waking at once every
// thread that pauses on it.

#include <atomic>
#include <condition_variable>
#include <mutex>

class StoppingFlag {
public:
    bool IsSet() const { return set_.load(); }
    // Sets the flag and wakes every pause.
    void Set();
    void Clear();
    // Pauses ms, leaving early when the flag is set.
    void PauseUnlessSet(unsigned ms) const;

private:
    std::atomic<bool> set_{false};
    mutable std::mutex lock_;
    mutable std::condition_variable signal_;
};
