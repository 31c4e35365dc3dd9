#include "Util/LogLimiter.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Platform/DebugOutput.h"

namespace {

std::atomic<double (*)()> g_sharedClock{nullptr};

double SharedNow() {
    double (*now)() = g_sharedClock.load();
    return now != nullptr ? now() : LogLimiter::SteadyNow();
}

// Lines longer than this are cut: a cause's line is kept until its period ends.
constexpr std::size_t kMaxLineChars = 480;

}  // namespace

LogLimiter::LogLimiter(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {}

double LogLimiter::SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double LogLimiter::Now() const {
    return clock_ ? clock_() : SteadyNow();
}

void LogLimiter::Emit(LogLevel level, const std::string& line) {
    if (sink_) {
        sink_(level, line);
    } else {
        platform::DebugOutput::WriteLine(level, line);
    }
}

bool LogLimiter::Write(std::string_view cause, LogLevel level, std::string_view line) {
    // Debug lines that would not be printed take no part in the counts.
    if (!sink_ && level == LogLevel::Debug && !platform::DebugOutput::Verbose()) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    FlushLocked(now);
    if (!budgetOpen_) {
        budgetOpen_ = true;
        budgetStart_ = now;
    }
    const bool known = causes_.Knows(cause);
    if (!known && written_ >= kLinesPerPeriod) {
        ++suppressed_;
        return false;
    }
    Line first{std::string(line.substr(0, kMaxLineChars)), level};
    switch (causes_.Event(cause, now, first)) {
        case RepeatCounter<Line>::Seen::kRepeat:
            return false;
        case RepeatCounter<Line>::Seen::kFull:
            ++suppressed_;
            return false;
        case RepeatCounter<Line>::Seen::kFirst:
            break;
    }
    ++written_;
    Emit(level, first.text);
    return true;
}

void LogLimiter::Flush() {
    std::lock_guard<std::mutex> guard(mutex_);
    FlushLocked(Now());
}

void LogLimiter::FlushLocked(double now) {
    for (const auto& due : causes_.TakeDue(now))
        Emit(due.info.level, due.info.text + " repeated " + std::to_string(due.repeats) +
                                 " times in the last minute");
    if (budgetOpen_ && now >= budgetStart_ + kPeriodSeconds) {
        if (suppressed_ > 0)
            Emit(LogLevel::Warning, std::to_string(suppressed_) + " log lines over the limit of " +
                                        std::to_string(kLinesPerPeriod) +
                                        " a minute were not written in the last minute");
        budgetOpen_ = false;
        written_ = 0;
        suppressed_ = 0;
    }
}

std::size_t LogLimiter::Repeats(std::string_view cause) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return causes_.Repeats(cause);
}

LogLimiter& LogLimiter::Shared() {
    static LogLimiter shared({}, [] { return SharedNow(); });
    return shared;
}

void LogLimiter::SetSharedClock(double (*now)()) {
    LogLimiter& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.mutex_);
    g_sharedClock.store(now);
    shared.causes_.Clear();
    shared.budgetOpen_ = false;
    shared.written_ = 0;
    shared.suppressed_ = 0;
}

void LimitedLogLine(std::string_view cause, LogLevel level, const char* format, ...) {
    char text[kMaxLineChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogLimiter::Shared().Write(cause, level, text);
}

void RepeatableLogLine(LogLevel level, const char* format, ...) {
    char text[kMaxLineChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogLimiter::Shared().Write(text, level, text);
}
