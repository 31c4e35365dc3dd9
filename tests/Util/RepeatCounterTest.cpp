/*
 * Tests a counter that reports the first event of each cause at once. Later repeats of that cause
 * within its period are gathered into one count, which TakeDue hands over when the period ends.
 * The number of causes is capped, and a cause with nothing counted for a whole period is
 * forgotten. Each count also tells how many distinct subjects it saw, up to kMaxSubjects. GiveWay,
 * Take and Find let a caller drop a cause or reach its stored info directly.
 */
#include "Util/RepeatCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Counter = RepeatCounter<std::string>;
using Seen = Counter::Seen;

// Reduces each due count to its info and repeat number so a whole TakeDue result can be compared
// in one line.
std::vector<std::pair<std::string, std::size_t>> Taken(Counter& c, double now) {
    std::vector<std::pair<std::string, std::size_t>> out;
    for (const auto& d : c.TakeDue(now))
        out.emplace_back(d.info, d.repeats);
    return out;
}

}  // namespace

TEST(RepeatCounter, FirstAtOnceThenTheRepeatsOfEachPeriodInOneGo) {
    // A 600 s period and room for 16 causes.
    Counter c(600.0, 16);
    EXPECT_EQ(c.Event("7:login", 0.0, "login"), Seen::kFirst);
    for (int i = 1; i <= 999; ++i)
        EXPECT_EQ(c.Event("7:login", i * 0.1, "login"), Seen::kRepeat);
    // Other causes are counted apart.
    EXPECT_EQ(c.Event("7:link", 1.0, "link"), Seen::kFirst);
    EXPECT_TRUE(c.Counting());
    EXPECT_TRUE(Taken(c, 599.0).empty());
    // The period begins at the first event at 0, so it is due at 600, not at 599. "7:link" had no
    // repeats, so it hands over nothing.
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
    // Only two causes fit, so "c" at 1 gets kFull and is not kept. At 61, "b"'s period from 0 has
    // ended with no repeats and frees its slot, while "a" still holds the repeat from 2.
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

TEST(RepeatCounter, ACountTellsHowManySubjectsItCountedNotWhich) {
    struct Case {
        const char* what;
        int repeats;
        int subjects;  // 0: the repeats name none
        std::size_t counted;
        bool more;
    };
    // Every one of these repeats names a different subject, five more than the counter tells
    // apart.
    const int over = static_cast<int>(Counter::kMaxSubjects) + 5;
    const Case cases[] = {
        {"no subject named", 10, 0, 0, false},
        {"one subject again and again", 10, 1, 1, false},
        {"three hundred addresses", 1000, 300, 300, false},
        {"more than it tells apart", over, over, Counter::kMaxSubjects, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Counter counter(60.0, 16);
        EXPECT_EQ(counter.Event("refused", 0.0, "first", "first address"), Seen::kFirst);
        for (int i = 0; i < c.repeats; ++i) {
            // With i % subjects, for example, 1000 repeats over 300 names give 300 distinct
            // subjects. An empty subject names none.
            const std::string subject = c.subjects == 0 ? "" : "a" + std::to_string(i % c.subjects);
            EXPECT_EQ(counter.Event("refused", 1.0, "later", subject), Seen::kRepeat);
        }
        const auto due = counter.TakeDue(60.0);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].cause, "refused");
        // The info kept is the first event's. The repeats' "later" info does not replace it.
        EXPECT_EQ(due[0].info, "first");
        EXPECT_EQ(due[0].repeats, static_cast<std::size_t>(c.repeats));
        EXPECT_EQ(due[0].subjects, c.counted);
        EXPECT_EQ(due[0].moreSubjects, c.more);
        // The next period counts its own subjects.
        EXPECT_EQ(counter.Event("refused", 61.0, "later", "a0"), Seen::kRepeat);
        EXPECT_EQ(counter.TakeDue(120.0)[0].subjects, 1u);
    }
}

TEST(RepeatCounter, TheOldestCauseGivesWayWithItsCountAndATakenCauseIsForgotten) {
    Counter c(60.0, 2);
    // GiveWay yields nothing while a slot is still free.
    EXPECT_FALSE(c.GiveWay()) << "room left";
    c.Event("old", 0.0, "old");
    c.Event("old", 1.0, "old");
    c.Event("young", 2.0, "young");
    // With both slots taken, the oldest cause is removed and returns its count of one repeat.
    const auto gone = c.GiveWay();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->cause, "old");
    EXPECT_EQ(gone->repeats, 1u);
    EXPECT_FALSE(c.Knows("old"));
    EXPECT_EQ(c.Event("new", 3.0, "new"), Seen::kFirst);
    // Taken without a count: nothing to hand over, and forgotten all the same.
    EXPECT_FALSE(c.Take("young"));
    EXPECT_FALSE(c.Knows("young"));
    ASSERT_NE(c.Find("new"), nullptr);
    *c.Find("new") = "changed";
    c.Event("new", 4.0, "ignored");
    EXPECT_EQ(c.Take("new")->info, "changed");
}
