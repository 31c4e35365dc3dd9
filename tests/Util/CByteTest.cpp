/*
 * Checks that a growable byte buffer keeps every byte added, appended or set, that a fixed buffer
 * of eight bytes silently drops whatever exceeds its capacity, and that copying a buffer gives
 * storage of its own; the helper Bytes copies Data() through Size() into a vector so whole
 * contents compare at once.
 */
#include "Util/CByte.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const CByte& b) {
    return std::vector<std::uint8_t>(b.Data(), b.Data() + b.Size());
}

TEST(CByte, GrowableBufferKeepsEverythingAdded) {
    CByte b;
    for (int i = 0; i < 100; ++i)
        b.Add(static_cast<std::uint8_t>(i));
    ASSERT_EQ(b.Size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.Data()[i], i);

    const std::uint8_t more[] = {9, 8, 7, 6};
    // Three bytes from offset 1 are added after the hundred, so the byte at 100 is more[1], which
    // is 8.
    b.Append(more, 1, 3);
    EXPECT_EQ(b.Size(), 103u);
    EXPECT_EQ(b.Data()[100], 8);
    // Set replaces the whole contents with two bytes from offset 2.
    b.Set(more, 2, 2);
    EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{7, 6}));
    b.Clear();
    EXPECT_EQ(b.Size(), 0u);
}

TEST(CByte, FixedBufferDropsWhatDoesNotFit) {
    FixedCByte<8> f;
    // A fixed buffer starts at its full size of 8.
    EXPECT_EQ(f.Size(), 8u);
    f.Clear();
    for (int i = 0; i < 9; ++i)
        f.Add(static_cast<std::uint8_t>(i));
    EXPECT_EQ(f.Size(), 8u);
    EXPECT_EQ(f.Data()[7], 7);

    const std::uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    f.Append(src, 0, 2);  // ignored on a fixed buffer
    EXPECT_EQ(f.Size(), 8u);
    // Of twelve bytes only the first eight stay, so index 7 holds src[7], which is 8.
    f.Set(src, 0, 12);  // keeps the capacity's worth
    EXPECT_EQ(f.Size(), 8u);
    EXPECT_EQ(f.Data()[7], 8);
}

TEST(CByte, CopiesAreIndependent) {
    CByte a;
    a.Add(1);
    CByte c(a);
    c.Add(2);
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(Bytes(c), (std::vector<std::uint8_t>{1, 2}));
}

}  // namespace
