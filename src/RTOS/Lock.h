#pragma once
// Recursive lock with an owner thread and a time-out, built on a Semaforo of one.
// Each Pend by the owner needs a matching Post(1); a Post from another thread forces the lock
// free (the way a stuck owner is broken out of).

#include <atomic>
#include <cstdint>

#include "RTOS/Semaforo.h"

class Lock {
public:
    Lock() = default;
    ~Lock() { Close(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool Open();
    // 1 when acquired (at once when the caller already owns it), 0 on time-out or when not open.
    int Pend(std::uint32_t timeoutMs = Semaforo::kInfinite);
    // From the owner: 1 when the lock became free, 0 while nested acquisitions remain.
    // From any other thread: forces the lock free and answers 1. 0 when not open.
    int Post(std::uint32_t count = 1);
    // Closes the lock when no thread waits; otherwise reports and changes nothing.
    void Close();
    bool HasWaiters() const { return waiters_.load() > 0; }
    bool IsOpen() const { return open_.load(); }
    std::uint32_t Owner() const { return owner_.load(); }

private:
    std::atomic<bool> open_{false};
    std::atomic<std::int32_t> waiters_{0};
    std::atomic<std::uint32_t> owner_{0};
    Semaforo sem_;
    std::atomic<std::int32_t> recursion_{0};
};

// Holds a Lock for a scope.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Pend(); }
    ~LockGuard() { lock_.Post(1); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};
