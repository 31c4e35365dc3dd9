/*
 * Test helper that, while alive, stands as the DebugOutput listener. It stores each line under a
 * mutex and wakes waiters, so a test can check or wait for output written from other threads.
 * Lines of any level other than Debug are also kept separately as the printed lines.
 */
#pragma once
// Collects the debug lines written while it exists, and keeps them off stderr.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/DebugOutput.h"

class DebugCapture {
public:
    // The echo flag is handed to SetListener along with the callback.
    explicit DebugCapture(bool echo = false) {
        platform::DebugOutput::SetListener(
            [this](std::string_view line, platform::DebugOutput::Level level) {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    lines_.emplace_back(line);
                    if (level != platform::DebugOutput::Level::Debug) printed_.emplace_back(line);
                }
                // Waiters are woken after the lock is released, so they can take it at once.
                cv_.notify_all();
            },
            echo);
    }
    // The listener captures this, so it must be cleared before the members are destroyed.
    ~DebugCapture() { platform::DebugOutput::SetListener(nullptr, true); }

    // A copy is returned, so the caller reads it while writers keep appending.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    // The lines printed without debug output (the debug lines left out).
    std::vector<std::string> PrintedLines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return printed_;
    }
    bool Contains(const std::string& piece) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& l : lines_) {
            if (l.find(piece) != std::string::npos) return true;
        }
        return false;
    }
    // Waits until a line containing `piece` has been written.
    bool WaitFor(const std::string& piece, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is re-checked on every wake, and false comes back when the timeout passes
        // without a match.
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto& l : lines_) {
                if (l.find(piece) != std::string::npos) return true;
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::vector<std::string> printed_;
};
