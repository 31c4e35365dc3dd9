/*
 * Milliseconds of the monotonic clock cut to 32 bits, so the count wraps about every 49.7 days.
 */
#include "Platform/TickCount.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {
std::atomic<std::uint32_t> g_offset{0};
}

std::uint32_t TickCount::Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The offset wraps the same way, so a test can move the count close to the wrap.
    return static_cast<std::uint32_t>(ms) + g_offset.load(std::memory_order_relaxed);
}

void TickCount::SetOffsetForTest(std::uint32_t offset) {
    g_offset.store(offset, std::memory_order_relaxed);
}

}  // namespace platform
