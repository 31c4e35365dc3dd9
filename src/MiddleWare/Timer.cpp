/*
 * Keeps every timer as a record in one list under a process-wide recursive mutex, with a set of
 * the ids in use for collision checks. The static entry points lock that mutex, find the published
 * instance and forward to Add, Restart or Remove with the current tick and local time. Each
 * quantum of the task runs one tick, which gathers due expiries under the lock and sends them
 * after releasing it, then sleeps until the earliest active record. Starting or restarting a timer
 * that comes due before that sleep ends wakes the thread through WakeForDue.
 */
#include "MiddleWare/Timer.h"

#include <algorithm>
#include <mutex>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Clock.h"
#include "RTOS/Erro.h"

namespace {

// Guards the published instance and every timer record, so that an object may start or stop a
// timer from any thread while the service comes and goes.
std::recursive_mutex g_timerMutex;
Timer* g_timer = nullptr;

constexpr std::uint32_t kSecondMs = 1000;
constexpr std::uint32_t kMinuteMs = 60 * kSecondMs;
constexpr std::uint32_t kHourMs = 60 * kMinuteMs;
constexpr std::uint32_t kDayMs = 24 * kHourMs;
// A minute timer shorter than a minute first fires just past the next minute.
constexpr std::uint32_t kNextMinuteMs = kMinuteMs + 500;

// Compares through the signed difference so that tick wrap-around is harmless: with now 5 and due
// 0xFFFFFFF0 the difference is 21, so the timer is reached. This holds while the two are less than
// 2^31 ms apart.
bool Reached(std::uint32_t now, std::uint32_t due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

// A copy of one expiry's message fields, so that the messages can be sent after the timer mutex is
// released.
struct Expiry {
    std::uint16_t owner;
    std::uint16_t code;
    std::uint16_t payload[2];
    std::uint16_t words;
};

}  // namespace

// The lock orders publication against the static entry points, which read g_timer under the same
// mutex.
Timer::Timer() : Task("Sys:Timer", kPriority, false, 512, 512) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    g_timer = this;
}

Timer::~Timer() {
    {
        std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
        // Unpublished before stopping, so static calls made meanwhile answer kNoTimer or 0 instead
        // of reaching this instance.
        if (g_timer == this) g_timer = nullptr;
    }
    Stop();
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    records_.clear();
    ids_.clear();
}

int Timer::OnQuantum() {
    RunTick(Clock::Tick());
    // The tick is read again after the sends, so the sleep is measured from when they finished.
    return NextWaitMs(Clock::Tick());
}

int Timer::NextWaitMs(std::uint32_t now) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    bool any = false;
    std::int64_t wait = 0;
    for (const Record& r : records_) {
        if (r.periodMs == 0) continue;
        // Signed, so a record already behind gives a negative wait rather than a huge one.
        const std::int64_t left = static_cast<std::int32_t>(r.due - now);
        if (!any || left < wait) wait = left;
        any = true;
    }
    if (!any) {
        sleepsForever_ = true;
        return kForever;
    }
    // A record that is behind makes the thread tick every kTickMs: due 250 ms ago gives left -250,
    // so it waits 100.
    if (wait <= 0) wait = kTickMs;
    sleepsForever_ = false;
    sleepsUntil_ = now + static_cast<std::uint32_t>(wait);
    return static_cast<int>(wait);
}

void Timer::WakeForDue(std::uint32_t due) {
    // No wake is needed when the thread already wakes at or before `due`. Storing `due` as the new
    // end means later timers in the same window do not wake it again.
    if (!sleepsForever_ && Reached(due, sleepsUntil_)) return;
    // The thread computes its next sleep afresh.
    sleepsForever_ = false;
    sleepsUntil_ = due;
    Wake();
}

void Timer::RunTick(std::uint32_t now) {
    std::vector<Expiry> expiries;
    {
        std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
        for (Record& r : records_) {
            if (r.periodMs == 0 || !Reached(now, r.due)) continue;
            // Advances by a single period even when several were missed, so each tick sends at
            // most one expiry per record.
            r.due += r.periodMs;
            if (r.value == kNoValue) {
                expiries.push_back({r.owner, OtherCode::TIMER_EXPIRED, {r.timerId, 0}, 1});
            } else {
                expiries.push_back(
                    {r.owner, OtherCode::TIMER_EXPIRED_VALUE, {r.timerId, r.value}, 2});
            }
        }
    }
    for (const Expiry& e : expiries)
        Mensagens::Send(nullptr, ObjectId::APP_TIMER, e.owner, MSG_TIMER, e.code, e.payload,
                        e.words);
}

bool Timer::InUse(std::uint16_t id) const {
    return ids_.count(id) != 0;
}

std::uint16_t Timer::Add(std::uint16_t owner, std::uint16_t value, std::uint32_t periodMs,
                         std::uint16_t mode, std::uint32_t now, const std::tm& local) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    auto next = [this] {
        // Cycles the ids through 0..65534 and never hands out kNoTimer.
        counter_ = counter_ >= kNoTimer - 1 ? 0 : static_cast<std::uint16_t>(counter_ + 1);
    };
    next();
    std::uint32_t collisions = 0;
    while (InUse(counter_)) {
        if (++collisions > kMaxCollisions) {
            Erro(1, "Número máximo de Timers alocados.");
            return kNoTimer;
        }
        next();
    }

    std::uint32_t due = now + periodMs;
    const std::uint32_t sec = static_cast<std::uint32_t>(local.tm_sec);
    const std::uint32_t min = static_cast<std::uint32_t>(local.tm_min);
    const std::uint32_t hour = static_cast<std::uint32_t>(local.tm_hour);
    // The millisecond part of the tick, subtracted so that the first expiry lands on a whole
    // second of the tick.
    const std::uint32_t tickMs = now % kSecondMs;
    auto alignMinute = [&] {
        if (periodMs < kMinuteMs) {
            // With a tick of 12345, a period of 10000 and local second 20, due is 22345 + 60500 -
            // 20000 - 345 = 62500.
            due += kNextMinuteMs - sec * kSecondMs;
        } else {
            // With a tick of 12345, a period of 60000 and local second 20, due is 72345 - 20000 -
            // 345 = 52000.
            due -= sec * kSecondMs;
        }
        due -= tickMs;
    };
    auto alignHour = [&] {
        if (periodMs >= kHourMs) due -= min * kMinuteMs;
        alignMinute();
    };
    switch (mode) {
        case kModeSecond:
            due -= tickMs;
            break;
        case kModeMinute:
            alignMinute();
            break;
        case kModeHour:
            alignHour();
            break;
        case kModeDay:
            if (periodMs >= kDayMs) due -= hour * kHourMs;
            alignHour();
            break;
        default:
            break;
    }
    // Inserted at the front, so the newest record comes first.
    records_.push_front({mode, due, periodMs, owner, value, counter_});
    ids_.insert(counter_);
    // An inactive timer (period 0) never wakes the thread.
    if (periodMs != 0) WakeForDue(due);
    return counter_;
}

int Timer::Restart(std::uint16_t timerId, std::uint32_t periodMs, std::uint32_t now) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    for (Record& r : records_) {
        if (r.timerId != timerId) continue;
        r.periodMs = periodMs;
        // Mode and value are kept, but no alignment is applied. A period of 0 leaves the record
        // and its id in place, inactive.
        r.due = now + periodMs;
        if (periodMs != 0) WakeForDue(r.due);
        return 1;
    }
    return 0;
}

int Timer::Remove(std::uint16_t timerId) {
    // kNoTimer is never handed out, so it is answered without taking the lock.
    if (timerId == kNoTimer) return 0;
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    auto it = std::find_if(records_.begin(), records_.end(),
                           [timerId](const Record& r) { return r.timerId == timerId; });
    if (it == records_.end()) return 0;
    records_.erase(it);
    ids_.erase(timerId);
    return 1;
}

std::size_t Timer::Count() {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    // Inactive records are counted too.
    return records_.size();
}

std::uint16_t Timer::StartTimer(std::uint16_t owner, std::uint32_t periodMs, std::uint16_t mode) {
    // A value of kNoValue makes the expiry the one-word TIMER_EXPIRED, so StartTimerValue with
    // 0xFFFF acts the same as this.
    return StartTimerValue(owner, periodMs, mode, kNoValue);
}

std::uint16_t Timer::StartTimerValue(std::uint16_t owner, std::uint32_t periodMs,
                                     std::uint16_t mode, std::uint16_t value) {
    // Held across Add, which locks again: the mutex is recursive for this, and holding it keeps
    // the instance from being unpublished mid-call.
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    if (g_timer == nullptr) return kNoTimer;
    return g_timer->Add(owner, value, periodMs, mode, Clock::Tick(), Clock::LocalTime());
}

int Timer::RestartTimer(std::uint16_t timerId, std::uint32_t periodMs) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    if (g_timer == nullptr) return 0;
    return g_timer->Restart(timerId, periodMs, Clock::Tick());
}

int Timer::StopTimer(std::uint16_t timerId) {
    std::lock_guard<std::recursive_mutex> lock(g_timerMutex);
    if (g_timer == nullptr) return 0;
    return g_timer->Remove(timerId);
}
