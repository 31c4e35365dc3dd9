/*
 * Implements the per-cause budget. Write and WriteAlways first flush the periods that are over,
 * then either emit the line or count it in a RepeatCounter keyed by cause; EmitCount turns the
 * counter's Due records into summary lines. All state sits under mutex_, and the sink and the
 * count listener are called while it is held. The free functions at the end format a printf line,
 * cut it to kMaxLineChars and hand it to the Shared limiter.
 */
#include "Util/LogLimiter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Read on every tick of the shared limiter's clock, so SetSharedClock takes effect at the next Now
// without rebuilding Shared.
std::atomic<double (*)()> g_sharedClock{nullptr};

double SharedNow() {
    double (*now)() = g_sharedClock.load();
    return now != nullptr ? now() : LogLimiter::SteadyNow();
}

// Lines longer than this are cut: a cause's line is kept until its period ends.
constexpr std::size_t kMaxLineChars = 480;

// Whether a line of the level would be printed or listened to at all.
bool Wanted(LogLevel level) {
    // Only Debug lines depend on the verbose switch; Write and WriteAlways ask this only when no
    // sink is set.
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

// When every counted line was alike, the form is "<text> (repetida N vezes ...)". Otherwise the
// cause form is used: 7 repeats from 3 subjects with moreSubjects set gives "<cause>: 7 linhas a
// mais no último minuto, de mais de 3 endereços".
void LogLimiter::EmitCount(const Counter::Due& due) {
    const std::string times = std::to_string(due.repeats);
    if (!due.info.countedDiffer && !due.info.counted.empty()) {
        Emit(due.info.level, due.info.counted + " (repetida " + times +
                                 (due.repeats == 1 ? " vez" : " vezes") + " no último minuto)");
        return;
    }
    std::string line = due.cause + ": " + times + (due.repeats == 1 ? " linha" : " linhas") +
                       " a mais no último minuto";
    if (due.subjects > 0) {
        line += due.moreSubjects ? ", de mais de " : ", de ";
        line += std::to_string(due.subjects) +
                (due.subjects == 1 && !due.moreSubjects ? " endereço" : " endereços");
    }
    Emit(due.info.level, line);
}

bool LogLimiter::Write(std::string_view cause, LogLevel level, std::string_view line,
                       std::string_view subject) {
    // Debug lines that would not be printed take no part in the counts.
    if (!sink_ && !Wanted(level)) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    // Flushing first means a cause whose period is over has its budget reset before this line is
    // judged, and its count comes out ahead of the line.
    FlushLocked(now);
    // The text is cut before hashing, so two lines that differ only past kMaxLineChars count as
    // the same text.
    std::string text(line.substr(0, kMaxLineChars));
    const std::size_t hash = std::hash<std::string>{}(text);
    // Every cause left after the flush is within its period.
    if (Cause* c = causes_.Find(cause); c != nullptr) {
        // With 20 distinct texts already written, a 21st distinct text, or a repeat of any of the
        // 20, is only counted.
        if (c->written.size() < kLinesPerCause &&
            std::find(c->written.begin(), c->written.end(), hash) == c->written.end()) {
            c->written.push_back(hash);
            Emit(level, text);
            return true;
        }
        // counted keeps the first counted text; one different text after it marks the period as
        // mixed, and the summary falls back to the cause form.
        if (c->counted.empty() && !c->countedDiffer) {
            c->counted = std::move(text);
        } else if (c->counted != text) {
            c->countedDiffer = true;
        }
        causes_.Event(cause, now, *c, subject);
        // The period's first count: a count is due at its end.
        if (countListener_ && causes_.Repeats(cause) == 1) countListener_();
        return false;
    }
    // When GiveWay hands back a cause pushed out to make room, that cause's count is written
    // before this line.
    if (auto due = causes_.GiveWay()) EmitCount(*due);
    Cause entry{text, level, {hash}, {}, false};
    causes_.Event(cause, now, entry);
    Emit(level, text);
    return true;
}

void LogLimiter::WriteAlways(std::string_view cause, LogLevel level, std::string_view line) {
    if (!sink_ && !Wanted(level)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    const double now = Now();
    FlushLocked(now);
    // The cause's pending count is written first, and the cause restarts with this line as its
    // first, so no count mixes lines from before and after it.
    if (auto due = causes_.Take(cause)) EmitCount(*due);
    if (auto due = causes_.GiveWay()) EmitCount(*due);
    std::string text(line.substr(0, kMaxLineChars));
    const std::size_t hash = std::hash<std::string>{}(text);
    causes_.Event(cause, now, Cause{text, level, {hash}, {}, false});
    Emit(level, text);
}

void LogLimiter::Flush() {
    std::lock_guard<std::mutex> guard(mutex_);
    FlushLocked(Now());
}

void LogLimiter::FlushLocked(double now) {
    for (const Counter::Due& due : causes_.TakeDue(now)) {
        EmitCount(due);
        // The next period: the line the period began with goes on being counted, any other text
        // has the budget again.
        if (Cause* c = causes_.Find(due.cause); c != nullptr) {
            c->written.assign(1, std::hash<std::string>{}(c->first));
            c->counted.clear();
            c->countedDiffer = false;
        }
    }
}

std::size_t LogLimiter::Repeats(std::string_view cause) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return causes_.Repeats(cause);
}

double LogLimiter::SecondsToNextCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::optional<double> due = causes_.NextDue();
    if (!due) return -1.0;
    // Clamped at 0: a count due at 100 read at 130 gives 0 rather than -30, which would read as
    // nothing counted.
    return std::max(0.0, *due - Now());
}

void LogLimiter::SetCountListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    countListener_ = std::move(listener);
}

std::string LogLimiter::CauseOfFormat(std::string_view format) {
    // The format's words, its conversions ("%-5.2ld") left out: the words before the first one,
    // or every word when it begins with one.
    std::string before;
    std::string words;
    bool converted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            if (!converted) before += '%';
            words += '%';
            ++i;
            continue;
        }
        if (c == '%') {
            converted = true;
            // Flags, width, precision and length, then the conversion's letter.
            ++i;
            // After the flag, width and length characters, i rests on the conversion letter, which
            // the loop's ++i then skips; each conversion becomes one blank.
            while (i < format.size() && format[i] != '\0' &&
                   std::strchr("-+ #0123456789.*hlLqjzt", format[i]) != nullptr)
                ++i;
            words += ' ';
            continue;
        }
        if (!converted) before += c;
        words += c;
    }
    const auto trimmed = [](const std::string& text) {
        // Blanks collapsed; blanks and the punctuation that led to a value cut from both ends.
        std::string out;
        for (const char c : text) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (blank && (out.empty() || out.back() == ' ')) continue;
            out += blank ? ' ' : c;
        }
        constexpr const char* kEdge = " :;,.(=-[\"'";
        while (!out.empty() && std::strchr(kEdge, out.back()) != nullptr)
            out.pop_back();
        std::size_t first = 0;
        while (first < out.size() && std::strchr(" :;,.)=-]\"'", out[first]) != nullptr)
            ++first;
        return out.substr(first);
    };
    const std::string cause = trimmed(before);
    // Trace: "too many connections (%d)" gives before = "too many connections (", whose trailing
    // '(' and blank are cut. "%d bytes from %s" has an empty before, so the words " bytes from "
    // give "bytes from".
    return cause.empty() ? trimmed(words) : cause;
}

LogLimiter& LogLimiter::Shared() {
    // Built on first use; its clock goes through SharedNow, so it follows whatever SetSharedClock
    // stored.
    static LogLimiter shared({}, [] { return SharedNow(); });
    return shared;
}

void LogLimiter::SetSharedClock(double (*now)()) {
    LogLimiter& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.mutex_);
    g_sharedClock.store(now);
    // The counted periods are dropped because their times were read from the old clock and would
    // otherwise be judged against the new one.
    shared.causes_.Clear();
}

namespace {

// The formatted line, cut at kMaxLineChars.
std::string Formatted(const char* format, va_list args) {
    char text[kMaxLineChars + 1];
    // vsnprintf writes at most kMaxLineChars characters plus a NUL, cutting any longer line.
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

void LimitedPeerLogLine(std::string_view cause, std::string_view peer, LogLevel level,
                        const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().Write(cause, level, text, peer);
}

std::string KnownPeerCause(std::string_view cause) {
    return std::string(cause) + " (conhecido)";
}

void RepeatableLogLine(std::string_view cause, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().Write(cause, level, text);
}

void AlwaysLogLine(std::string_view cause, LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    LogLimiter::Shared().WriteAlways(cause, level, text);
}

void LimitedErroLine(const char* kind, const char* line) {
    // A null kind is taken as empty, and every such report is written at Info level.
    LogLimiter::Shared().Write("Erro " + LogLimiter::CauseOfFormat(kind != nullptr ? kind : ""),
                               LogLevel::Info, line);
}
