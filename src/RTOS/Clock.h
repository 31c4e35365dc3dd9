#pragma once
// Wall-clock seconds and millisecond tick arithmetic. Tick differences are taken in unsigned
// 32-bit arithmetic, so a wrap of the tick counter is harmless.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

class Clock {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // Seconds since 1970-01-01.
    static std::time_t Now();
    // The wall clock with milliseconds (tests can replace it).
    static std::chrono::system_clock::time_point NowPrecise();
    static std::uint32_t Tick();
    static std::uint32_t TickDiff(std::uint32_t from, std::uint32_t to) { return to - from; }
    static std::uint32_t ElapsedSince(std::uint32_t tick) { return TickDiff(tick, Tick()); }
    // True when strictly more than ms milliseconds have passed since startTick.
    static bool Expired(std::uint32_t startTick, std::uint32_t ms) {
        return ExpiredAt(startTick, Tick(), ms);
    }
    // The same test against a given reading of the tick.
    static bool ExpiredAt(std::uint32_t startTick, std::uint32_t nowTick, std::uint32_t ms) {
        return TickDiff(startTick, nowTick) > ms;
    }
    // Broken-down local time of t, or of now when t is 0.
    static std::tm LocalTime(std::time_t t = 0);

    // Replaces the wall clock for tests; an empty function restores the real one.
    static void SetWallClockForTest(WallClock clock);
};
