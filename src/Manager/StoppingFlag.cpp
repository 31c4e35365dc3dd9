/*
 * A flag that is read lock-free through the atomic and paired with a condition variable, so that
 * pausing threads wake when it is set.
 */
#include "Manager/StoppingFlag.h"

#include <chrono>

// The store is made while holding the mutex that PauseUnlessSet waits with, so a pauser cannot
// test the flag, miss the store and then sleep through the notify.
void StoppingFlag::Set() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        set_.store(true);
    }
    signal_.notify_all();
}

void StoppingFlag::Clear() {
    set_.store(false);
}

void StoppingFlag::PauseUnlessSet(unsigned ms) const {
    std::unique_lock<std::mutex> lock(lock_);
    signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return IsSet(); });
}
