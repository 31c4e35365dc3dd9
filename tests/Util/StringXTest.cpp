/*
 * Tests the bounded copy, which cuts text to the buffer, logs the cut and writes nothing when the
 * size is zero. Also tests the wide-to-narrow conversions that keep only each character's low
 * byte.
 */
#include "RTOS/StringX.h"

#include <gtest/gtest.h>

#include "support/DebugCapture.h"

namespace {

TEST(StringX, CopyCutsLongTextsAndReportsIt) {
    DebugCapture capture;
    char dst[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator.
    StringX::Copy(dst, "abcdef", sizeof(dst));
    EXPECT_STREQ(dst, "abc");
    EXPECT_TRUE(capture.Contains("Truncamento de string"));

    char fits[8];
    StringX::Copy(fits, "abc", sizeof(fits));
    EXPECT_STREQ(fits, "abc");

    char untouched[2] = {'q', 'q'};
    StringX::Copy(untouched, "abc", 0);
    EXPECT_EQ(untouched[0], 'q');
}

TEST(StringX, WideTextsKeepTheLowByte) {
    // 0x0141 keeps its low byte, 0x41.
    const std::uint16_t wide[] = {0x0141, 'b', 'c', 0};
    char out[8];
    StringX::FromWide(out, wide);
    EXPECT_STREQ(out,
                 "\x41"
                 "bc");
    // `two` starts zeroed, so the compared text ends right after the two converted characters.
    char two[8] = {};
    StringX::FromWideN(two, wide, 2);
    EXPECT_STREQ(two, "Ab");
}

}  // namespace
