#pragma once
// The timer task "Sys:Timer": every timer of every object on one thread. An expiry is a
// message of kind 2 from APP_TIMER to the owner: code 1 [timerId], or code 2 [timerId, value]
// for a timer with a value. The thread sleeps until the earliest due timer (without timers,
// until one is started); a timer that comes due earlier than that wakes it. A timer never fires
// early; a timer that missed several periods catches up one period per kTickMs. A period of 0
// makes a timer inactive.
//
// Alignment of the first expiry by mode (0 is what every caller uses): 1 to the tick's second,
// 2 to the minute, 3 to the hour, 4 to the day of the local time; see Add.

#include <cstdint>
#include <ctime>
#include <list>
#include <set>
#include <vector>

#include "RTOS/Task.h"

class Timer final : public Task {
public:
    static constexpr std::uint32_t kTickMs = 100;
    static constexpr std::uint16_t kNoTimer = 0xFFFF;
    static constexpr std::uint16_t kNoValue = 0xFFFF;
    static constexpr std::uint16_t kModeNone = 0;
    static constexpr std::uint16_t kModeSecond = 1;
    static constexpr std::uint16_t kModeMinute = 2;
    static constexpr std::uint16_t kModeHour = 3;
    static constexpr std::uint16_t kModeDay = 4;
    static constexpr std::uint32_t kMaxCollisions = 65534;
    static constexpr int kPriority = 4;

    // Publishes itself as the process's timer service.
    Timer();
    ~Timer() override;

    int OnQuantum() override;

    // On the process's timer service (without one: 0xFFFF, 0, 0).
    static std::uint16_t StartTimer(std::uint16_t owner, std::uint32_t periodMs,
                                    std::uint16_t mode);
    static std::uint16_t StartTimerValue(std::uint16_t owner, std::uint32_t periodMs,
                                         std::uint16_t mode, std::uint16_t value);
    // New period, next expiry one period from now; 1 when found.
    static int RestartTimer(std::uint16_t timerId, std::uint32_t periodMs);
    // 1 when the timer existed; 0xFFFF and unknown ids answer 0.
    static int StopTimer(std::uint16_t timerId);

    // The same on this instance, with the tick and local time given (tests move them).
    std::uint16_t Add(std::uint16_t owner, std::uint16_t value, std::uint32_t periodMs,
                      std::uint16_t mode, std::uint32_t now, const std::tm& local);
    int Restart(std::uint16_t timerId, std::uint32_t periodMs, std::uint32_t now);
    int Remove(std::uint16_t timerId);
    // One tick at `now`: sends every expiry due.
    void RunTick(std::uint32_t now);
    // How long the thread may sleep after a tick at `now`: until the earliest due timer, kTickMs
    // while one is still behind, Task::kForever without an active timer.
    int NextWaitMs(std::uint32_t now);
    std::size_t Count();

private:
    struct Record {
        std::uint16_t mode;
        std::uint32_t due;
        std::uint32_t periodMs;
        std::uint16_t owner;
        std::uint16_t value;
        std::uint16_t timerId;
    };
    bool InUse(std::uint16_t id) const;
    // Wakes the thread when a timer is now due before the end of its sleep (timer mutex held).
    void WakeForDue(std::uint32_t due);

    std::list<Record> records_;    // newest first
    std::set<std::uint16_t> ids_;  // the ids of records_
    std::uint16_t counter_ = 0;
    // The end of the thread's current sleep (meaningless while sleepsForever_).
    std::uint32_t sleepsUntil_ = 0;
    bool sleepsForever_ = true;
};
