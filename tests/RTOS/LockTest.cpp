/*
 * Tests Lock as a recursive owner lock. The owning thread may Pend again and must Post as many
 * times before another thread can get the lock, while a Post from a thread that is not the owner
 * frees it at once. Pend returns 1 on success and 0 on a time-out or when the lock is not open,
 * and HasWaiters lets a test wait until another thread is blocked.
 */
#include "RTOS/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Lock, OwnerNeedsOnePostPerPendBeforeAnotherThreadGetsIt) {
    Lock lock;
    ASSERT_TRUE(lock.Open());
    ASSERT_EQ(lock.Pend(), 1);
    ASSERT_EQ(lock.Pend(), 1);
    ASSERT_EQ(lock.Pend(), 1);

    // Tries Pend with a 50 ms limit on a new thread and releases the lock again if it got it, so
    // the lock's state is unchanged afterwards.
    auto tryFromOther = [&lock] {
        int got = -1;
        std::thread other([&] {
            got = lock.Pend(50);
            if (got) lock.Post(1);
        });
        other.join();
        return got;
    };
    // Post returns 1 only when the last of the owner's three holds is released; the first two
    // return 0.
    EXPECT_EQ(lock.Post(1), 0);
    EXPECT_EQ(lock.Post(1), 0);
    EXPECT_EQ(tryFromOther(), 0);  // still held once
    EXPECT_EQ(lock.Post(1), 1);
    EXPECT_EQ(tryFromOther(), 1);
}

TEST(Lock, PostFromAnotherThreadForcesItFree) {
    Lock lock;
    lock.Open();
    ASSERT_EQ(lock.Pend(), 1);
    std::atomic<int> forced{0};
    std::thread breaker([&] { forced = lock.Post(1); });
    breaker.join();
    EXPECT_EQ(forced.load(), 1);
    // After the forced release no thread owns the lock, which Owner reports as 0.
    EXPECT_EQ(lock.Owner(), 0u);
    std::atomic<int> got{0};
    std::thread other([&] {
        got = lock.Pend(5000);
        lock.Post(1);
    });
    other.join();
    EXPECT_EQ(got.load(), 1);
}

TEST(Lock, WaitersBlockUntilTheOwnerLetsGo) {
    Lock lock;
    lock.Open();
    ASSERT_EQ(lock.Pend(), 1);
    std::atomic<int> got{-1};
    std::thread waiter([&] {
        got = lock.Pend(Semaforo::kInfinite);
        lock.Post(1);
    });
    // Spins until the waiter is inside Pend, so the -1 check shows it is blocked and not merely
    // not yet started.
    while (!lock.HasWaiters())
        std::this_thread::yield();
    EXPECT_EQ(got.load(), -1);
    lock.Post(1);
    waiter.join();
    EXPECT_EQ(got.load(), 1);
}

TEST(Lock, ClosedOrUnopenedLockRefusesEverything) {
    Lock lock;
    EXPECT_EQ(lock.Pend(10), 0);
    EXPECT_EQ(lock.Post(1), 0);
    lock.Open();
    lock.Close();
    EXPECT_EQ(lock.Pend(10), 0);
}

}  // namespace
