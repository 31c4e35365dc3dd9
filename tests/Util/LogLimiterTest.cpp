#include "Util/LogLimiter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A limiter whose clock and output the test holds.
struct Limited {
    double now = 1000.0;
    std::vector<std::string> lines;
    LogLimiter limiter{[this](LogLevel, const std::string& line) { lines.push_back(line); },
                       [this] { return now; }};
};

}  // namespace

TEST(LogLimiter, ARepeatedLineIsWrittenOnceThenCountedOncePerPeriod) {
    Limited l;
    EXPECT_TRUE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    for (int i = 0; i < 999; ++i) {
        l.now += 0.01;
        EXPECT_FALSE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    }
    EXPECT_EQ(l.lines, std::vector<std::string>{"refused 10.0.0.1"});
    EXPECT_EQ(l.limiter.Repeats("refused 10.0.0.1"), 999u);

    // The period is over: the count is said once, and the flood goes on being counted.
    l.now = 1000.0 + LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[1], "refused 10.0.0.1 repeated 999 times in the last minute");
    l.now += 1.0;
    EXPECT_FALSE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[2], "refused 10.0.0.1 repeated 1 times in the last minute");

    // A whole period without it: the cause is forgotten and its next line is written again.
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    EXPECT_EQ(l.lines.size(), 3u);
    EXPECT_TRUE(l.limiter.Write("refused 10.0.0.1", LogLevel::Info, "refused 10.0.0.1"));
}

TEST(LogLimiter, CausesAreCountedApartAndALineOfAnyCauseWritesTheCountsDue) {
    Limited l;
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.limiter.Write("b", LogLevel::Info, "line b");
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.limiter.Write("a", LogLevel::Info, "line a");
    l.now += LogLimiter::kPeriodSeconds + 1;
    EXPECT_TRUE(l.limiter.Write("c", LogLevel::Info, "line c"));
    EXPECT_EQ(l.lines,
              (std::vector<std::string>{"line a", "line b",
                                        "line a repeated 2 times in the last minute", "line c"}));
}

TEST(LogLimiter, ManyCausesWriteABoundedNumberOfLinesAPeriod) {
    Limited l;
    // Causes that differ every time (a new peer address each) stay within the bounds.
    for (int i = 0; i < 10000; ++i) {
        const std::string cause = "refused " + std::to_string(i);
        l.limiter.Write(cause, LogLevel::Info, cause);
        l.limiter.Write(cause, LogLevel::Info, cause);
    }
    const std::size_t bound = LogLimiter::kLinesPerPeriod;
    EXPECT_LE(l.lines.size(), bound);
    l.now += LogLimiter::kPeriodSeconds;
    l.limiter.Flush();
    EXPECT_LE(l.lines.size(), bound + LogLimiter::kMaxCauses + 1);
    ASSERT_FALSE(l.lines.empty());
    EXPECT_NE(l.lines.back().find("were not written"), std::string::npos) << l.lines.back();
}

TEST(LogLimiter, ThreadsWritingTheSameCauseWriteItOnce) {
    Limited l;
    l.now = 5.0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&l] {
            for (int i = 0; i < 500; ++i)
                l.limiter.Write("same", LogLevel::Info, "same");
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.limiter.Repeats("same"), 1999u);
}
