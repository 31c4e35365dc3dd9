#pragma once
// The numbering of requests to the exchange's CTI application: 1, 2, ... 65534, then 0, 1, ...
// (65535 is never handed out, it means "no request").
//
// A numbering of its own starts at 1; one made over a shared counter continues that counter, so
// that the requests of every operation that shares it carry distinct numbers (the exchange echoes
// the number in its answer and in a request-failed event, which reach every client).

#include <atomic>
#include <cstdint>

class MessagesClientToPabx {
public:
    static constexpr std::uint32_t kNoTransaction = 65535;

    explicit MessagesClientToPabx(std::atomic<std::uint32_t>* shared = nullptr) : shared_(shared) {}

    // The next transaction number.
    std::uint32_t Next() {
        if (shared_ == nullptr) {
            counter_ = Following(counter_);
            return counter_;
        }
        std::uint32_t now = shared_->load(std::memory_order_relaxed);
        while (!shared_->compare_exchange_weak(now, Following(now), std::memory_order_relaxed)) {
        }
        counter_ = Following(now);
        return counter_;
    }
    // The last number this numbering handed out (0 before the first).
    std::uint32_t Current() const { return counter_; }

private:
    static std::uint32_t Following(std::uint32_t n) {
        const std::uint32_t next = (n + 1) % (kNoTransaction + 1);
        return next == kNoTransaction ? 0 : next;
    }

    std::atomic<std::uint32_t>* shared_;
    std::uint32_t counter_ = 0;
};
