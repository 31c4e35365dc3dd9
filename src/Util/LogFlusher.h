#pragma once
// Writes a limiter's counts when they are due, for a program with no loop of its own that calls
// LogLimiter::Flush (the console, the manager): a thread that sleeps while nothing is counted,
// wakes when a count begins, and flushes at the end of that count's period, so that "<line>
// (repetida N vezes no último minuto)" comes out when the minute is over, not with the next line
// of the log.
//
// The wait for a due count is taken from the limiter's clock and lasts at most `maxWaitMs` at a
// time, so that a test that moves the limiter's clock sees the count within that (the program's
// clock is steady: one wake-up at the period's end). Idle, the thread never wakes.
//
// Threads: Start and Stop from the owner's thread; the flusher's thread calls only the limiter.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Platform/Thread.h"

class LogLimiter;

class LogFlusher {
public:
    static constexpr unsigned kMaxWaitMs = 60000;

    // The limiter outlives this.
    explicit LogFlusher(LogLimiter& limiter, unsigned maxWaitMs = kMaxWaitMs);
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

    // Starts the thread (and listens to the limiter); false when it could not be started.
    bool Start();
    // Writes what is due, then ends the thread. Start may follow.
    void Stop();
    // Flushes the thread has made (tests wait for it).
    std::uint64_t Turns() const;

private:
    void Run();

    LogLimiter& limiter_;
    const unsigned maxWaitMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool look_ = false;  // the limiter began a count since the last look
    bool stop_ = false;
    std::uint64_t turns_ = 0;
    platform::Thread thread_;
};
