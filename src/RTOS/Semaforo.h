#pragma once
// Counting semaphore with a maximum count, a count of waiting threads and a closing flag that
// makes every Pend fail. Every blocking hand-over of both programs goes through it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class Semaforo {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    Semaforo() = default;
    ~Semaforo() { Close(); }
    Semaforo(const Semaforo&) = delete;
    Semaforo& operator=(const Semaforo&) = delete;

    // Creates the semaphore unless it exists; answers true when it exists afterwards.
    bool Create(std::uint32_t initial, std::uint32_t maximum);
    // Performs `count` waits of up to timeoutMs each (kInfinite: no limit; 0: takes what is
    // there without sleeping). Answers 1 when at least one wait succeeded and the semaphore is
    // not closing; 0 otherwise.
    int Pend(std::uint32_t timeoutMs = kInfinite, std::uint32_t count = 1);
    // Raises the count by `count`, never past the maximum. 0 when not created.
    int Post(std::uint32_t count = 1);
    std::uint32_t Count() const;
    bool IsValid() const { return created_.load(); }
    bool HasWaiters() const { return waiters_.load() > 0; }
    // Sets the closing flag to `closing` and posts while threads wait (at most 51 times, 100 ms
    // apart), so that their Pend ends.
    void Release(bool closing);
    // Sets the closing flag, frees the waiters and destroys the semaphore.
    void Close();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> created_{false};
    std::atomic<bool> closing_{false};
    std::atomic<std::int32_t> waiters_{0};
    std::uint32_t count_ = 0;
    std::uint32_t initial_ = 0;
    std::uint32_t maximum_ = 0;
};
