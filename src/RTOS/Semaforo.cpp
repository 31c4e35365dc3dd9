/*
 * A counting semaphore built from a mutex, a condition variable and a count clamped to a maximum.
 * Pend and Post change count_ under the mutex, and Post wakes every sleeper. The atomic created_
 * and closing_ flags are also read outside the lock, so Close and Release can end waits from
 * another thread. waiters_ counts the threads inside Pend, and Release and Close poll it to learn
 * when every thread has left.
 */
#include "RTOS/Semaforo.h"

#include <chrono>
#include <thread>

#include "Platform/DebugOutput.h"

bool Semaforo::Create(std::uint32_t initial, std::uint32_t maximum) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Create on an existing semaphore changes nothing, so its count survives; an initial count
    // above the maximum is cut to the maximum.
    if (!created_.load()) {
        initial_ = initial;
        maximum_ = maximum;
        count_ = initial > maximum ? maximum : initial;
        waiters_.store(0);
        closing_.store(false);
        created_.store(true);
    }
    return true;
}

int Semaforo::Pend(std::uint32_t timeoutMs, std::uint32_t count) {
    if (!created_.load() || closing_.load()) return 0;
    waiters_.fetch_add(1);
    bool any = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The wait also ends when the semaphore is destroyed or closing, so no thread sleeps
            // through a Close.
            auto ready = [this] { return count_ > 0 || !created_.load() || closing_.load(); };
            bool ok;
            if (timeoutMs == 0) {
                // A wait of no time takes what is there and never sleeps.
                ok = ready();
            } else if (timeoutMs == kInfinite) {
                cv_.wait(lock, ready);
                ok = true;
            } else {
                ok = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
            }
            if (!created_.load() || closing_.load()) break;
            // A round that times out takes nothing, but the loop goes on, so Pend(t, 3) can take 1
            // of 3 units and still answer 1.
            if (!ok || count_ == 0) continue;
            --count_;
            any = true;
        }
    }
    waiters_.fetch_sub(1);
    return (any && !closing_.load()) ? 1 : 0;
}

int Semaforo::Post(std::uint32_t count) {
    if (!created_.load()) return 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The sum is taken in 64 bits so a huge count cannot wrap before the clamp. For example,
        // count 1, maximum 1 and Post(5) leaves 1.
        const std::uint64_t raised = static_cast<std::uint64_t>(count_) + count;
        count_ = raised > maximum_ ? maximum_ : static_cast<std::uint32_t>(raised);
    }
    cv_.notify_all();
    return 1;
}

std::uint32_t Semaforo::Count() const {
    if (!created_.load()) return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    return count_;
}

void Semaforo::Release(bool closing) {
    closing_.store(closing);
    for (int i = 0; i < 51 && HasWaiters(); ++i) {
        platform::DebugOutput::Write("Semaforo::Release\n", platform::DebugOutput::Level::Debug);
        Post(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (HasWaiters()) platform::DebugOutput::Write("Semaforo::Release Forced quit\n");
}

void Semaforo::Close() {
    closing_.store(true);
    if (!created_.load()) return;
    {
        // Wake every waiter at once: with the closing flag set, each of them fails its Pend.
        std::lock_guard<std::mutex> guard(mutex_);
    }
    cv_.notify_all();
    for (int i = 0; i < 100 && HasWaiters(); ++i) {
        cv_.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // created_ is cleared only after the waiters have left, or after 100 rounds of 10 ms.
    std::lock_guard<std::mutex> guard(mutex_);
    created_.store(false);
    count_ = 0;
}
