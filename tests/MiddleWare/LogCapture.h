/*
 * Captures debug output lines for as long as the object lives. The constructor installs a listener
 * on platform::DebugOutput and the destructor removes it. The listener appends each line under a
 * mutex and wakes waiters, so lines written on other threads can be copied with Lines, checked for
 * a substring with Contains, or awaited with WaitFor until the substring appears or the timeout
 * passes.
 */
#pragma once
// Collects the debug lines written while it exists, and keeps them off stderr.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DebugOutput.h"

class LogCapture {
public:
    explicit LogCapture(bool echo = false) {
        platform::DebugOutput::SetListener(
            [this](std::string_view line) {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    lines_.emplace_back(line);
                }
                // Notifies after the lock is released, so a woken waiter can take the mutex at
                // once.
                cv_.notify_all();
            },
            echo);
    }
    // The installed lambda captures this, so it must be removed before the object goes away.
    ~LogCapture() { platform::DebugOutput::SetListener(nullptr, true); }
    // Copies are deleted because the listener is bound to this instance's address.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    bool Contains(const std::string& piece) {
        std::lock_guard<std::mutex> guard(mutex_);
        return Has(piece);
    }
    bool WaitFor(const std::string& piece, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate also runs against lines already captured, so a line written before the
        // call satisfies it immediately.
        return cv_.wait_for(lock, timeout, [&] { return Has(piece); });
    }

private:
    // Callers hold mutex_. Matches a substring anywhere in any captured line.
    bool Has(const std::string& piece) const {
        for (const auto& l : lines_) {
            if (l.find(piece) != std::string::npos) return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};
