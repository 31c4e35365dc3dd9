#include "Util/RepeatCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Counter = RepeatCounter<std::string>;
using Seen = Counter::Seen;

std::vector<std::pair<std::string, std::size_t>> Taken(Counter& c, double now) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const auto& d : c.TakeDue(now))
        out.emplace_back(d.info, d.repeats);
    return out;
}

}  // namespace

TEST(RepeatCounter, FirstAtOnceThenTheRepeatsOfEachPeriodInOneGo) {
    Counter c(600.0, 16);
    EXPECT_EQ(c.Event("7:login", 0.0, "login"), Seen::kFirst);
    for (int i = 1; i <= 999; ++i)
        EXPECT_EQ(c.Event("7:login", i * 0.1, "login"), Seen::kRepeat);
    // Other causes are counted apart.
    EXPECT_EQ(c.Event("7:link", 1.0, "link"), Seen::kFirst);
    EXPECT_TRUE(c.Counting());
    EXPECT_TRUE(Taken(c, 599.0).empty());
    EXPECT_EQ(Taken(c, 600.0), (std::vector<std::pair<std::string, std::size_t>>{{"login", 999}}));
    // Handing the count over begins the next period: repeats within it wait for its end again.
    EXPECT_EQ(c.Event("7:login", 700.0, "login"), Seen::kRepeat);
    EXPECT_TRUE(Taken(c, 1199.0).empty());
    EXPECT_EQ(Taken(c, 1200.0), (std::vector<std::pair<std::string, std::size_t>>{{"login", 1}}));
    EXPECT_FALSE(c.Counting());
    // A whole period without it: forgotten, the next event is first again.
    EXPECT_TRUE(Taken(c, 1800.0).empty());
    EXPECT_FALSE(c.Knows("7:login"));
    EXPECT_EQ(c.Event("7:login", 1801.0, "login"), Seen::kFirst);
}

TEST(RepeatCounter, APeriodOfZeroMakesEveryEventFirst) {
    Counter c(0.0, 16);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.Event("x", 10.0, "x"), Seen::kFirst);
    EXPECT_FALSE(c.Counting());
}

TEST(RepeatCounter, BeyondItsCausesANewOneIsKeptNowhereUntilOneIsForgotten) {
    Counter c(60.0, 2);
    EXPECT_EQ(c.Event("a", 0.0, "a"), Seen::kFirst);
    EXPECT_EQ(c.Event("b", 0.0, "b"), Seen::kFirst);
    EXPECT_EQ(c.Event("c", 1.0, "c"), Seen::kFull);
    EXPECT_EQ(c.Event("a", 2.0, "a"), Seen::kRepeat);
    // "b" has told all it had once its period is over: it makes room; "a" still has a count.
    EXPECT_EQ(c.Event("c", 61.0, "c"), Seen::kFirst);
    EXPECT_TRUE(c.Knows("a"));
    EXPECT_FALSE(c.Knows("b"));
}
