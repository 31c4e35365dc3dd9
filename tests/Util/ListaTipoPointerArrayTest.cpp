/*
 * Checks a list that owns heap pointers: items come back in append order, an index outside the
 * list gives null, and Limpar and the destructor each delete every item exactly once; appends from
 * four threads lose none.
 */
#include "Util/ListaTipoPointerArray.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Item {
    explicit Item(int v, int* deletions) : value(v), deleted(deletions) {}
    // Each destruction bumps the shared counter, which is how the tests see deletions.
    ~Item() { ++*deleted; }
    int value;
    int* deleted;
};

TEST(ListaTipoPointerArray, KeepsAppendOrderAndDeletesEachItemOnce) {
    int deletions = 0;
    {
        ListaTipoPointerArray<Item> list;
        for (int i = 0; i < 3; ++i)
            list.AdicionarItem(new Item(i, &deletions));
        ASSERT_EQ(list.NumeroDeItens(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.Item(i)->value, i);
        // One past the last item and a negative index both give null.
        EXPECT_EQ(list.Item(3), nullptr);
        EXPECT_EQ(list.Item(-1), nullptr);

        list.Limpar();
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(list.NumeroDeItens(), 0);
        list.AdicionarItem(new Item(7, &deletions));
        EXPECT_EQ(list.Item(0)->value, 7);
    }
    // Three deleted by Limpar plus the one deleted at scope end make 4.
    EXPECT_EQ(deletions, 4);  // the destructor deleted the last one
}

TEST(ListaTipoPointerArray, FillsFromSeveralThreads) {
    int deletions = 0;
    ListaTipoPointerArray<Item> list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, &deletions, t] {
            for (int i = 0; i < 250; ++i)
                list.AdicionarItem(new Item(t, &deletions));
        });
    }
    for (auto& t : threads)
        t.join();
    // Four threads times 250 appends make 1000.
    EXPECT_EQ(list.NumeroDeItens(), 1000);
    list.Limpar();
    EXPECT_EQ(deletions, 1000);
}

}  // namespace
