#include "Util/LogLimiter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<double (*)()> g_sharedClock{nullptr};

double SharedNow() {
    double (*now)() = g_sharedClock.load();
    return now != nullptr ? now() : LogLimiter::SteadyNow();
}

// Lines longer than this are cut: a cause's line is kept until its period ends.
constexpr std::size_t kMaxLineChars = 480;

// Whether a line of the level would be printed or listened to at all.
bool Wanted(LogLevel level) {
    return level != LogLevel::Debug || platform::DebugOutput::Verbose();
}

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

void LogLimiter::EmitCount(const Cause& cause) {
    Emit(cause.level,
         cause.first + " (repetida " + std::to_string(cause.repeats) + " vezes no último minuto)");
}

bool LogLimiter::Write(std::string_view cause, LogLevel level, std::string_view line) {
    // Debug lines that would not be printed take no part in the counts.
    if (!sink_ && !Wanted(level)) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    FlushLocked(now);
    const std::string text(line.substr(0, kMaxLineChars));
    const std::size_t hash = std::hash<std::string>{}(text);
    // Every cause left after the flush is within its period.
    const auto it = causes_.find(cause);
    if (it != causes_.end()) {
        Cause& c = it->second;
        if (c.written.size() >= kLinesPerCause ||
            std::find(c.written.begin(), c.written.end(), hash) != c.written.end()) {
            ++c.repeats;
            return false;
        }
        c.written.push_back(hash);
        Emit(level, text);
        return true;
    }
    MakeRoomLocked();
    Cause& entry = causes_[std::string(cause)];
    entry = Cause{text, level, now, 0, {hash}};
    Emit(level, entry.first);
    return true;
}

void LogLimiter::WriteAlways(std::string_view cause, LogLevel level, std::string_view line) {
    if (!sink_ && !Wanted(level)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    FlushLocked(now);
    auto it = causes_.find(cause);
    if (it == causes_.end()) {
        MakeRoomLocked();
        it = causes_.emplace(std::string(cause), Cause{}).first;
    } else if (it->second.repeats > 0) {
        EmitCount(it->second);
    }
    std::string text(line.substr(0, kMaxLineChars));
    const std::size_t hash = std::hash<std::string>{}(text);
    it->second = Cause{std::move(text), level, now, 0, {hash}};
    Emit(level, it->second.first);
}

void LogLimiter::MakeRoomLocked() {
    if (causes_.size() < kMaxCauses) return;
    auto oldest = causes_.begin();
    for (auto it = causes_.begin(); it != causes_.end(); ++it) {
        if (it->second.start < oldest->second.start) oldest = it;
    }
    if (oldest->second.repeats > 0) EmitCount(oldest->second);
    causes_.erase(oldest);
}

void LogLimiter::Flush() {
    std::lock_guard<std::mutex> guard(mutex_);
    FlushLocked(Now());
}

void LogLimiter::FlushLocked(double now) {
    for (auto it = causes_.begin(); it != causes_.end();) {
        Cause& c = it->second;
        if (now < c.start + kPeriodSeconds) {
            ++it;
        } else if (c.repeats == 0) {
            it = causes_.erase(it);
        } else {
            EmitCount(c);
            c.repeats = 0;
            c.start = now;
            // The line the count names goes on being counted.
            c.written.assign(1, std::hash<std::string>{}(c.first));
            ++it;
        }
    }
}

std::size_t LogLimiter::Repeats(std::string_view cause) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = causes_.find(cause);
    return it != causes_.end() ? it->second.repeats : 0;
}

LogLimiter& LogLimiter::Shared() {
    static LogLimiter shared({}, [] { return SharedNow(); });
    return shared;
}

void LogLimiter::SetSharedClock(double (*now)()) {
    LogLimiter& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.mutex_);
    g_sharedClock.store(now);
    shared.causes_.clear();
}

namespace {

// The formatted line, cut at kMaxLineChars.
std::string Formatted(const char* format, va_list args) {
    char text[kMaxLineChars + 1];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

}  // namespace

void LimitedLogLine(std::string_view cause, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().Write(cause, level, text);
}

void RepeatableLogLine(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().Write(format, level, text);
}

void AlwaysLogLine(std::string_view cause, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().WriteAlways(cause, level, text);
}

void LimitedErroLine(const char* kind, const char* line) {
    LogLimiter::Shared().Write(std::string("Erro ") + kind, LogLevel::Info, line);
}
