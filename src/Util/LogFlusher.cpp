#include "Util/LogFlusher.h"

#include <algorithm>
#include <chrono>

#include "Util/LogLimiter.h"

LogFlusher::LogFlusher(LogLimiter& limiter, unsigned maxWaitMs)
    : limiter_(limiter), maxWaitMs_(maxWaitMs) {}

LogFlusher::~LogFlusher() {
    Stop();
}

bool LogFlusher::Start() {
    if (thread_.Joinable()) return true;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = false;
        look_ = false;
    }
    // Called under the limiter's lock: only takes note (the flusher never holds its own lock
    // while it calls the limiter).
    limiter_.SetCountListener([this] {
        std::lock_guard<std::mutex> guard(mutex_);
        look_ = true;
        wake_.notify_one();
    });
    if (thread_.Start([this] {
            platform::Thread::SetCurrentName("LogFlusher");
            Run();
        })) {
        return true;
    }
    limiter_.SetCountListener({});
    return false;
}

void LogFlusher::Stop() {
    if (!thread_.Joinable()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
        wake_.notify_one();
    }
    thread_.Join();
    limiter_.SetCountListener({});
}

std::uint64_t LogFlusher::Turns() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return turns_;
}

void LogFlusher::Run() {
    for (;;) {
        limiter_.Flush();
        const double seconds = limiter_.SecondsToNextCount();
        std::unique_lock<std::mutex> lock(mutex_);
        ++turns_;
        if (stop_) break;
        const auto woken = [this] { return stop_ || look_; };
        if (seconds < 0) {
            // Nothing counted: asleep until a count begins.
            wake_.wait(lock, woken);
        } else {
            const double capped = std::min(seconds * 1000.0, static_cast<double>(maxWaitMs_));
            // A millisecond past the end, so the period is over when the limiter looks.
            wake_.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(capped) + 1),
                           woken);
        }
        // Stopping or not, the next turn writes what is due.
        look_ = false;
    }
}
