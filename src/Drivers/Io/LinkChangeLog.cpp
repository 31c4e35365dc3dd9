/*
 * Turns link stops and returns into log lines. Each change is written on its own until kFlapStops
 * stops fall within one window. From then on changes are only counted, and one summary line is
 * written per window. Every entry point runs FlushLocked first, under the mutex, so windows
 * already over are written before the new change is taken. The noted cause is taken at each stop
 * and cleared at each return. Finish ends any counting early.
 */
#include "Drivers/Io/LinkChangeLog.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "RTOS/DebugPrint.h"

namespace {

constexpr const char* kNoCause = "causa não informada";

// Picks the Portuguese singular for exactly one and the plural for any other count, 0 included.
std::string Times(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " vez" : " vezes");
}

}  // namespace

LinkChangeLog::LinkChangeLog(Sink sink, Clock clock, double windowSeconds)
    : sink_(std::move(sink)),
      clock_(std::move(clock)),
      window_(windowSeconds > 0 ? windowSeconds : kWindowSeconds) {}

LinkChangeLog& LinkChangeLog::Shared() {
    static LinkChangeLog log;
    return log;
}

double LinkChangeLog::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LinkChangeLog::Emit(const std::string& line) {
    if (sink_) {
        sink_(line);
    } else {
        LogLine(LogLevel::Notice, "%s", line.c_str());
    }
}

double LinkChangeLog::WindowSeconds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return window_;
}

void LinkChangeLog::SetWindow(double seconds) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (seconds > 0) window_ = seconds;
}

bool LinkChangeLog::Counting() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return counting_;
}

void LinkChangeLog::NoteCause(std::string_view cause) {
    std::lock_guard<std::mutex> guard(mutex_);
    cause_.assign(cause);
}

std::string LinkChangeLog::TakeCause() {
    // Runs under mutex_ from Stopped. An empty cause becomes kNoCause, and clearing it keeps one
    // cause from being given to two stops.
    std::string cause = cause_.empty() ? std::string(kNoCause) : cause_;
    cause_.clear();
    return cause;
}

void LinkChangeLog::AddCause(std::vector<std::pair<std::string, std::size_t>>& causes,
                             const std::string& cause) {
    // Causes are matched by their text. Once kMaxCauses different ones are held, any new cause
    // only raises the last entry's count, so a ninth cause is counted under the eighth.
    for (auto& c : causes) {
        if (c.first == cause) {
            ++c.second;
            return;
        }
    }
    if (causes.size() < kMaxCauses) {
        causes.emplace_back(cause, 1);
    } else {
        ++causes.back().second;
    }
}

std::string LinkChangeLog::CauseList(
    const std::vector<std::pair<std::string, std::size_t>>& causes) {
    std::string text;
    for (const auto& c : causes) {
        if (!text.empty()) text += ", ";
        text += c.first + " (" + std::to_string(c.second) + ")";
    }
    return text;
}

std::string LinkChangeLog::SecondsText(double seconds) {
    char text[32];
    // Whole seconds print without a decimal and others with one: 10 gives "10 s", 2.5 gives "2.5
    // s".
    std::snprintf(text, sizeof text, std::floor(seconds) == seconds ? "%.0f s" : "%.1f s", seconds);
    return text;
}

void LinkChangeLog::Stopped() {
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    // Flushing first means a stop that comes after a window has ended is counted in a new window,
    // or is written on its own if the counting has ended.
    FlushLocked(now);
    running_ = false;
    const std::string cause = TakeCause();
    if (counting_) {
        ++stops_;
        AddCause(causes_, cause);
        return;
    }
    Emit(kStoppedLine);
    recentStops_.emplace_back(now, cause);
    // Only stops younger than one window stay. With a 10 s window and stops at 0, 4 and 11, the
    // stop at 0 is gone at 11 (11 - 0 >= 10), which leaves two, below kFlapStops.
    while (!recentStops_.empty() && now - recentStops_.front().first >= window_)
        recentStops_.pop_front();
    if (recentStops_.size() < kFlapStops) return;
    std::vector<std::pair<std::string, std::size_t>> causes;
    for (const auto& stop : recentStops_)
        AddCause(causes, stop.second);
    // This line names stops that were already written one by one. The counters are zeroed right
    // after, so those stops never appear in a later count.
    Emit("enlace reiniciado " + Times(recentStops_.size()) + " nos últimos " +
         SecondsText(window_) + ": " + CauseList(causes) + "; as próximas mudanças serão contadas");
    recentStops_.clear();
    counting_ = true;
    windowStart_ = now;
    stops_ = returns_ = 0;
    causes_.clear();
}

void LinkChangeLog::Running() {
    std::lock_guard<std::mutex> guard(mutex_);
    FlushLocked(Now());
    running_ = true;
    // A return clears the noted cause, so a cause noted before the link came back is not given to
    // a later stop.
    cause_.clear();
    if (counting_) {
        ++returns_;
        return;
    }
    Emit(kRunningLine);
}

void LinkChangeLog::Flush() {
    std::lock_guard<std::mutex> guard(mutex_);
    FlushLocked(Now());
}

void LinkChangeLog::Finish() {
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    FlushLocked(now);
    recentStops_.clear();
    cause_.clear();
    if (!counting_) return;
    // The partial window is reported rounded to a tenth of a second: 3.46 s is written as 3.5 s.
    WriteCount(std::round((now - windowStart_) * 10.0) / 10.0);
    counting_ = false;
    stops_ = returns_ = 0;
    causes_.clear();
}

void LinkChangeLog::WriteCount(double seconds) {
    // A window that counted neither stops nor returns writes nothing.
    const std::string state = running_ ? "agora rodando" : "agora parado";
    if (stops_ > 0) {
        Emit("enlace reiniciado " + Times(stops_) + " nos últimos " + SecondsText(seconds) + ": " +
             CauseList(causes_) + "; de volta " + Times(returns_) + "; " + state);
    } else if (returns_ > 0) {
        Emit("enlace de volta " + Times(returns_) + " nos últimos " + SecondsText(seconds) +
             ", sem reinícios; " + state);
    }
}

void LinkChangeLog::FlushLocked(double now) {
    // Each window that has ended gets its own line with the full window length. Counting goes on
    // only after a window that had at least kFlapStops stops.
    while (counting_ && now - windowStart_ >= window_) {
        WriteCount(window_);
        // With a 10 s window that started at 0, a look at 12 starts the next window at 10, while a
        // look at 25 starts it at 25.
        counting_ = stops_ >= kFlapStops;
        // A window that the owner looked at late is not made up for: the next starts now.
        windowStart_ = now - windowStart_ < 2 * window_ ? windowStart_ + window_ : now;
        stops_ = returns_ = 0;
        causes_.clear();
    }
}
