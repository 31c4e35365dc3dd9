/*
 * Wall-clock readings go through one process-wide override, guarded by a mutex so that a test can
 * swap it while other threads read the clock. The tick is the platform's 32-bit millisecond
 * counter.
 */
#include "RTOS/Clock.h"

#include <mutex>

#include "Platform/TickCount.h"

namespace {
std::mutex g_mutex;
Clock::WallClock g_wall;
}  // namespace

std::chrono::system_clock::time_point Clock::NowPrecise() {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (g_wall) return g_wall();
    }
    return std::chrono::system_clock::now();
}

std::time_t Clock::Now() {
    return std::chrono::system_clock::to_time_t(NowPrecise());
}

std::uint32_t Clock::Tick() {
    return platform::TickCount::Now();
}

std::tm Clock::LocalTime(std::time_t t) {
    // A t of 0 means now, so the epoch second itself cannot be asked for.
    if (t == 0) t = Now();
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void Clock::SetWallClockForTest(WallClock clock) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_wall = std::move(clock);
}
