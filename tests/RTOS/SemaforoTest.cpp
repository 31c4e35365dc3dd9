/*
 * Tests Semaforo as a counting semaphore capped at the maximum given to Create. Posts beyond the
 * cap are dropped, Pend waits up to a time-out for units and returns 1 on success and 0 otherwise,
 * and Close or Release make any pending wait fail. A semaphore that was never created refuses
 * every call.
 */
#include "RTOS/Semaforo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Semaforo, CountNeverPassesTheMaximum) {
    Semaforo s;
    ASSERT_TRUE(s.Create(0, 1));
    s.Post(1);
    s.Post(1);
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_EQ(s.Pend(0), 1);
    // A wait of no time takes only what is there.
    EXPECT_EQ(s.Pend(0), 0);
    EXPECT_EQ(s.Pend(20), 0);

    Semaforo many;
    // An initial count of 5 above the maximum of 3 is clipped to 3.
    many.Create(5, 3);
    EXPECT_EQ(many.Count(), 3u);
    // Even the largest possible post leaves the count at the cap.
    many.Post(0xFFFFFFFFu);
    EXPECT_EQ(many.Count(), 3u);
    // The second argument takes that many units at once; Pend returns 1 for success and leaves 3 -
    // 2 = 1.
    EXPECT_EQ(many.Pend(0, 2), 1);
    EXPECT_EQ(many.Count(), 1u);
}

TEST(Semaforo, NotCreatedRefusesEverything) {
    Semaforo s;
    EXPECT_EQ(s.Pend(0), 0);
    EXPECT_EQ(s.Post(1), 0);
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_FALSE(s.IsValid());
}

TEST(Semaforo, CloseAndReleaseEndPendingWaitsWithFailure) {
    for (const bool useClose : {true, false}) {
        Semaforo s;
        s.Create(0, 10);
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = s.Pend(Semaforo::kInfinite); });
        // Ends the wait only after the waiter is inside Pend, so the 0 comes from a wait that
        // failed, not from a Pend on an already closed semaphore.
        while (!s.HasWaiters())
            std::this_thread::yield();
        if (useClose) {
            s.Close();
        } else {
            s.Release(true);
        }
        waiter.join();
        EXPECT_EQ(result.load(), 0) << (useClose ? "Close" : "Release");
        EXPECT_EQ(s.Pend(0), 0);
    }
}

TEST(Semaforo, PostWakesAWaiter) {
    Semaforo s;
    s.Create(0, 65535);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = s.Pend(Semaforo::kInfinite); });
    while (!s.HasWaiters())
        std::this_thread::yield();
    s.Post(1);
    waiter.join();
    EXPECT_EQ(result.load(), 1);
}

}  // namespace
