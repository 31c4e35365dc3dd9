/*
 * Recursive ownership is tracked beside a one-count Semaforo: owner_ holds the owning thread id,
 * recursion_ the nesting depth and waiters_ the threads blocked in Pend. Only a thread's first
 * acquisition takes the semaphore. Nested Pends and Posts just move the depth, and the final Post
 * gives the unit back.
 */
#include "RTOS/Lock.h"

#include "Platform/Thread.h"
#include "RTOS/Erro.h"

bool Lock::Open() {
    // Opening twice keeps the existing semaphore, and the answer is true either way.
    if (!open_.load()) {
        sem_.Create(1, 1);
        open_.store(true);
    }
    return true;
}

int Lock::Pend(std::uint32_t timeoutMs) {
    if (!open_.load()) return 0;
    const std::uint32_t me = platform::Thread::CurrentId();
    if (owner_.load() == me) {
        recursion_.fetch_add(1);
        return 1;
    }
    waiters_.fetch_add(1);
    const int got = sem_.Pend(timeoutMs, 1);
    // A forced release may have zeroed the count meanwhile; never let it go negative.
    std::int32_t w = waiters_.load();
    while (w > 0 && !waiters_.compare_exchange_weak(w, w - 1)) {
    }
    if (!got) return 0;
    owner_.store(me);
    recursion_.store(1);
    return 1;
}

int Lock::Post(std::uint32_t count) {
    if (!open_.load()) return 0;
    const std::uint32_t me = platform::Thread::CurrentId();
    if (owner_.load() == me) {
        const std::int32_t previous = recursion_.load();
        // Post(count) from the owner removes count levels at once. For example, depth 2 and
        // Post(3) leaves 0 and posts 3 - 2 + 1 = 2, which the semaphore's maximum of 1 holds to 1.
        std::int32_t left = previous - static_cast<std::int32_t>(count);
        if (left < 0) left = 0;
        recursion_.store(left);
        if (left > 0) return 0;
        owner_.store(0);
        std::int32_t extra = static_cast<std::int32_t>(count) - previous;
        if (extra < 0) extra = 0;
        sem_.Post(static_cast<std::uint32_t>(extra) + 1);
        return 1;
    }
    // From any other thread the owner, depth and waiter count are wiped, and count is posted,
    // clamped to the maximum of one.
    owner_.store(0);
    recursion_.store(0);
    waiters_.store(0);
    sem_.Post(count);
    return 1;
}

void Lock::Close() {
    if (!open_.load()) return;
    if (HasWaiters()) {
        Erro(1, "Lock::Close com espera pendente %p thread %u", static_cast<void*>(this),
             platform::Thread::CurrentId());
        return;
    }
    sem_.Close();
    open_.store(false);
    owner_.store(0);
    recursion_.store(0);
}
