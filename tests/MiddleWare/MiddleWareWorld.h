#pragma once
// What the middleware tests share: an open message pool with the kernel marked running, and a
// thread-safe log of what test objects received.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "MiddleWare/Mensagens.h"
#include "RTOS/KernelState.h"

// An open pool and a running kernel for the test's lifetime; at the end no record is left.
class MiddleWareWorld {
public:
    MiddleWareWorld() : baseline_(Mensagem::Alive()) {
        pool_.Open();
        KernelState::SetRunning(true);
    }
    ~MiddleWareWorld() { KernelState::SetRunning(false); }
    Mensagens& Pool() { return pool_; }
    std::uint64_t Baseline() const { return baseline_; }

private:
    std::uint64_t baseline_;
    Mensagens pool_;
};

// Lines written by handlers on host threads, read by the test thread.
class EventLog {
public:
    void Add(std::string line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        }
        cv_.notify_all();
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::size_t Count(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }
    // Waits until `line` has been written `times` times.
    bool WaitFor(const std::string& line, std::size_t times = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line)) >=
                   times;
        });
    }
    // Waits until `pred(lines)` holds.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return pred(lines_); });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};
