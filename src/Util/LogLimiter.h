#pragma once
// Keeps a flood of the same event from flooding the log. A line is written with its cause (a
// short key: the server, the event and, where it matters, the peer's address); the first line of
// a cause is written, the next ones of the same cause within kPeriodSeconds are only counted,
// and when that period is over the count is written once as
//   "<the first line> repeated N times in the last minute"
// and a new period of counting starts. A cause quiet for a whole period is forgotten, so its
// next line is written again.
//
// Whatever the causes, at most kLinesPerPeriod first lines are written in a period, and at most
// kMaxCauses causes are counted at once; lines beyond either bound are counted together and
// said in one line at the end of the period. So a peer that makes a server refuse, hold off or
// close it as fast as it can makes the log grow by a bounded number of lines a minute.
//
// The counts are written when a line of any cause comes after the period's end, or by Flush,
// which the console's control loop calls regularly. The clock is the caller's (seconds of a
// steady clock), so tests move it instead of sleeping. Thread-safe; the sink is called under the
// limiter's lock and must not write through the limiter.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "RTOS/DebugPrint.h"
#include "Util/RepeatCounter.h"

class LogLimiter {
public:
    static constexpr double kPeriodSeconds = 60.0;
    static constexpr std::size_t kLinesPerPeriod = 100;
    static constexpr std::size_t kMaxCauses = 64;

    using Sink = std::function<void(LogLevel level, const std::string& line)>;
    using Clock = std::function<double()>;

    // Without a sink the lines go to the log (LogLine); without a clock the steady clock is used.
    explicit LogLimiter(Sink sink = {}, Clock clock = {});

    // Writes the line unless its cause has written one in the current period; true when written.
    bool Write(std::string_view cause, LogLevel level, std::string_view line);
    // Writes the counts of the periods that are over.
    void Flush();
    // How many lines of the cause were counted and not written in its current period.
    std::size_t Repeats(std::string_view cause) const;

    // The limiter of the process's servers.
    static LogLimiter& Shared();
    // The clock of the shared limiter (null: the steady clock); tests move it. It also forgets
    // every cause counted so far.
    static void SetSharedClock(double (*now)());

    static double SteadyNow();

private:
    struct Line {
        std::string text;
        LogLevel level = LogLevel::Info;
    };
    double Now() const;
    void FlushLocked(double now);
    void Emit(LogLevel level, const std::string& line);

    Sink sink_;
    Clock clock_;
    mutable std::mutex mutex_;
    RepeatCounter<Line> causes_{kPeriodSeconds, kMaxCauses};
    double budgetStart_ = 0.0;
    std::size_t written_ = 0;     // first lines written in the budget's period
    std::size_t suppressed_ = 0;  // lines over the bounds in the budget's period
    bool budgetOpen_ = false;
};

// Formats a line and writes it through the shared limiter under its cause.
void LimitedLogLine(std::string_view cause, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same for a line that is its own cause: only the very same text is a repeat.
void RepeatableLogLine(LogLevel level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
