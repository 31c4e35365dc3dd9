/*
 * Checks Clock's arithmetic on 32-bit millisecond ticks: expiry needs strictly more than the given
 * interval to have passed, and differences are taken modulo 2^32 so they stay right across the
 * wrap. An offset on TickCount moves the live tick close to the wrap, and LocalTime(0) stands for
 * the current time.
 */
#include "RTOS/Clock.h"

#include <gtest/gtest.h>

#include "Platform/TickCount.h"

namespace {

TEST(Clock, ExpiryIsStrictAndSurvivesTheWrap) {
    struct Case {
        std::uint32_t start, now, ms;
        bool expired;
    };
    const Case cases[] = {
        {1000, 1100, 100, false},         {1000, 1101, 100, true},
        {0xFFFFFFF0u, 0x54u, 100, false},  // 100 ms later, across the wrap
        {0xFFFFFFF0u, 0x55u, 100, true},  {0xFFFFFFFFu, 0u, 0, true},
    };
    for (const auto& c : cases) {
        // Start 1000 and now 1100 with ms 100 is exactly 100 elapsed, so not expired, while 1101
        // is. Across the wrap, 0xFFFFFFF0 to 0x54 is 16 + 84 = 100 ms.
        EXPECT_EQ(Clock::ExpiredAt(c.start, c.now, c.ms), c.expired) << c.start << "->" << c.now;
    }
    // From 0xFFFFFFFF one step reaches 0 and four more reach 4, so the difference is 5.
    EXPECT_EQ(Clock::TickDiff(0xFFFFFFFFu, 4u), 5u);
}

TEST(Clock, TheTickCanBeMovedAcrossTheWrap) {
    const std::uint32_t raw = platform::TickCount::Now();
    // Makes Clock::Tick read about 2000 ms before the wrap.
    platform::TickCount::SetOffsetForTest(0xFFFFFFFFu - raw - 2000u);
    const std::uint32_t nearWrap = Clock::Tick();
    EXPECT_GT(nearWrap, 0xFFFFF000u);
    EXPECT_FALSE(Clock::Expired(nearWrap, 60000));
    // A start 10 s before, seen from near the wrap, has expired 5 s.
    EXPECT_TRUE(Clock::Expired(nearWrap - 10000u, 5000));
    // Reset so other tests see the unshifted tick.
    platform::TickCount::SetOffsetForTest(0);
}

TEST(Clock, LocalTimeOfZeroIsNow) {
    const std::tm a = Clock::LocalTime(0);
    const std::tm b = Clock::LocalTime(Clock::Now());
    EXPECT_EQ(a.tm_year, b.tm_year);
    EXPECT_EQ(a.tm_yday, b.tm_yday);
}

}  // namespace
