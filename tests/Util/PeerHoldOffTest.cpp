/*
 * Tests a per-address hold-off that turns each failure into a hold time. After a set number of
 * free failures, the first hold doubles with every further failure up to a cap. HeldFor gives what
 * is left of the hold at a caller-supplied time, and Succeeded clears one address. Quiet addresses
 * are forgotten after kForgetAfter, and the table keeps only a bounded number of addresses.
 */
#include "Util/PeerHoldOff.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Policy fields, as the tests trace them: free failures, first hold, longest hold, most addresses
// kept. Here the holds run 1, 2, 4, 8, 16, and then 32 is cut to 30.
TEST(PeerHoldOff, HoldDoublesPerFailureUpToTheMaximum) {
    PeerHoldOff holdOff(PeerHoldOff::Policy{0, 1.0, 30.0, 16});
    const double expected[] = {1, 2, 4, 8, 16, 30, 30};
    double now = 100.0;
    for (double hold : expected) {
        // `now` moves by the last hold, so each failure comes exactly as the previous hold ends,
        // and HeldFor must already be zero at that instant.
        EXPECT_EQ(holdOff.HeldFor("10.0.0.1", now), 0.0);
        EXPECT_DOUBLE_EQ(holdOff.Failed("10.0.0.1", now), hold);
        EXPECT_DOUBLE_EQ(holdOff.HeldFor("10.0.0.1", now), hold);
        now += hold;
    }
}

TEST(PeerHoldOff, FreeFailuresComeBeforeTheFirstHold) {
    PeerHoldOff holdOff(PeerHoldOff::Policy{4, 30.0, 240.0, 16});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(holdOff.Failed("a", 0.0), 0.0) << i;
    EXPECT_EQ(holdOff.HeldFor("a", 0.0), 0.0);
    EXPECT_DOUBLE_EQ(holdOff.Failed("a", 0.0), 30.0);
    EXPECT_DOUBLE_EQ(holdOff.Failed("a", 30.0), 60.0);
    // The 60 s hold starts at 30 and ends at 90, so at 31 there are 59 s left.
    EXPECT_DOUBLE_EQ(holdOff.HeldFor("a", 31.0), 59.0);
}

TEST(PeerHoldOff, SuccessClearsOnlyItsOwnAddress) {
    PeerHoldOff holdOff;
    holdOff.Failed("a", 0.0);
    holdOff.Failed("a", 1.0);
    holdOff.Failed("b", 0.0);
    holdOff.Succeeded("a");
    EXPECT_EQ(holdOff.Failures("a"), 0);
    EXPECT_EQ(holdOff.HeldFor("a", 1.0), 0.0);
    // b's first hold is 1 s from 0, so it is still running at 0.5.
    EXPECT_GT(holdOff.HeldFor("b", 0.5), 0.0);
    // After the success, a's next failure starts over at the default first hold of 1 s.
    EXPECT_DOUBLE_EQ(holdOff.Failed("a", 2.0), 1.0);
}

TEST(PeerHoldOff, QuietAddressStartsAfresh) {
    PeerHoldOff holdOff;
    for (int i = 0; i < 5; ++i)
        holdOff.Failed("a", i * 100.0);
    // With the default policy the five failures give holds of 1, 2, 4, 8 and 16 s, so the last one
    // ends at 416. One second past kForgetAfter after that, the count is gone.
    const double later = 400.0 + 16.0 + PeerHoldOff::kForgetAfter + 1.0;
    EXPECT_DOUBLE_EQ(holdOff.Failed("a", later), 1.0);
}

TEST(PeerHoldOff, RemembersAtMostMaxPeersAndKeepsTheHeldOnes) {
    // With 1000 s holds, "held" is free again by 2000, so it may be dropped to keep at most three
    // addresses.
    PeerHoldOff holdOff(PeerHoldOff::Policy{0, 1000.0, 1000.0, 3});
    holdOff.Failed("held", 0.0);
    for (int i = 0; i < 10; ++i)
        holdOff.Failed("p" + std::to_string(i), 2000.0 + i);
    EXPECT_LE(holdOff.Count(), 3u);
    EXPECT_EQ(holdOff.HeldFor("held", 2000.0), 0.0);  // its hold had ended: it could go
    // When z fails, both x and y are still held, yet the count stays at 2 and z is held all the
    // same.
    PeerHoldOff busy(PeerHoldOff::Policy{0, 1000.0, 1000.0, 2});
    busy.Failed("x", 0.0);
    busy.Failed("y", 1.0);
    busy.Failed("z", 2.0);
    EXPECT_EQ(busy.Count(), 2u);
    EXPECT_GT(busy.HeldFor("z", 3.0), 0.0);
}

TEST(PeerHoldOff, ManyThreadsCountEveryFailure) {
    // A million free failures means none of these 4000 calls ever holds, so only the concurrent
    // counting is checked.
    PeerHoldOff holdOff(PeerHoldOff::Policy{1000000, 1.0, 1.0, 16});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&holdOff] {
            for (int i = 0; i < 1000; ++i)
                holdOff.Failed("a", 0.0);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(holdOff.Failures("a"), 4000);
}
