/*
 * Tests the Tasks registry singleton, which holds TaskRecord pointers. Add and Remove change
 * Count, removing a record that was never added changes nothing, and after DeleteAll the registry
 * still accepts adds and removes, including from several threads while DeleteAll runs again.
 * Counts are compared with the starting value, since the singleton is shared by every test in the
 * process.
 */
#include "RTOS/Tasks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RTOS/Task.h"

namespace {

TEST(Tasks, RemovingEveryRecordEmptiesTheRegistryAndUnknownRecordsChangeNothing) {
    Tasks& registry = Tasks::Instance();
    const std::size_t before = registry.Count();
    TaskRecord a, b, c, stranger;
    registry.Add(&a);
    registry.Add(&b);
    // stranger was never added, so removing it must leave the count unchanged.
    registry.Remove(&stranger);
    EXPECT_EQ(registry.Count(), before + 2);
    registry.Remove(&a);
    registry.Remove(&b);
    EXPECT_EQ(registry.Count(), before);
    registry.Add(&c);
    EXPECT_EQ(registry.Count(), before + 1);
    registry.Remove(&c);
}

TEST(Tasks, AddsAndRemovesFromManyThreadsAfterDeleteAll) {
    // The registry outlives DeleteAll: records added and removed afterwards are safe.
    Tasks::Instance().DeleteAll();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                // Each record lives on the stack for one iteration and is removed before it goes
                // out of scope.
                TaskRecord r;
                Tasks::Instance().Add(&r);
                Tasks::Instance().Remove(&r);
            }
        });
    }
    threads.emplace_back([] {
        for (int i = 0; i < 100; ++i)
            Tasks::Instance().DeleteAll();
    });
    for (auto& t : threads)
        t.join();
    // Every thread removed whatever it added, and the registry was emptied first, so it ends
    // empty.
    EXPECT_EQ(Tasks::Instance().Count(), 0u);
}

}  // namespace
