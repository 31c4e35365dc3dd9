#include "RTOS/Memoria.h"

#include <gtest/gtest.h>

namespace {

TEST(Memoria, CountsInWordsWithRoomForATerminator) {
    EXPECT_EQ(Memoria::Alloc(0), nullptr);
    std::uint16_t* four = Memoria::AllocBytes(4);  // 3 words
    ASSERT_NE(four, nullptr);
    four[2] = 0xFFFF;  // the third word exists (ASan would object otherwise)
    std::uint16_t copy[3] = {};
    Memoria::CopyWords(copy, four, 3);
    EXPECT_EQ(copy[2], 0xFFFF);
    Memoria::Free(four);
    Memoria::Free(nullptr);
}

}  // namespace
